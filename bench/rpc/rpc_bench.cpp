// One encrypted helper call ("/get-keys", then "/clear-dns-cache" with Olm bodies) against one
// plain loopback HTTP POST, each alone and with 8 concurrent callers, in the same run. Every
// caller has its own HTTP client, as separate client processes would.
#include "rpc/rpc_worker.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

namespace {

constexpr int kHelperPort = 15866;

// The built helper, running for the whole benchmark, with the stand-ins first on PATH.
class HelperRun {
 public:
  HelperRun() {
    char pattern[] = "/tmp/tavrin-rpc-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    pid_ = fork();
    if (pid_ == 0) {
      std::string path = std::string(TAVRIN_BENCH_STANDINS) + ":" + getenv("PATH");
      setenv("PATH", path.c_str(), 1);
      setenv("TAVRIN_STANDIN_RECORD_DIR", dir_.c_str(), 1);
      // The DNS flush's killall finds no mDNSResponder here and says so on every call.
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
      execl(TAVRIN_BENCH_HELPER, TAVRIN_BENCH_HELPER, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~HelperRun() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    std::filesystem::remove_all(dir_);
  }
  bool WaitUntilServing() {
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return false;  // could not listen
      httplib::Client client("127.0.0.1", kHelperPort);
      if (client.Post("/get-keys", "{}", "application/json")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

// A plain HTTP server on a free loopback port that answers every POST with "OK".
class PlainServer {
 public:
  PlainServer() {
    server_.Post("/plain", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("OK", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PlainServer() {
    server_.stop();
    thread_.join();
  }
  int Port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

PlainServer* plainServer = nullptr;

void BM_PlainPost(benchmark::State& state) {
  httplib::Client client("127.0.0.1", plainServer->Port());
  for (auto _ : state) {
    auto result = client.Post("/plain", "{}", "application/json");
    if (!result || result->body != "OK") state.SkipWithError("plain POST failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// One encrypted call as the client makes it: fresh helper keys, then the request.
void EncryptedCall(benchmark::State& state, const std::string& path, const std::string& text) {
  httplib::Client client("127.0.0.1", kHelperPort);
  for (auto _ : state) {
    auto keys = client.Post("/get-keys", "{}", "application/json");
    if (!keys) {
      state.SkipWithError("no helper at /get-keys");
      break;
    }
    auto helper = nlohmann::json::parse(keys->body);
    std::string oik = helper.at("OIK"), oot = helper.at("OOT");
    httplib::Headers headers = httplib::RpcWorker::MakeHeaders();
    std::string mine = headers.find("OIK")->second;
    headers.emplace("OIKB", oik);
    auto reply =
        client.Post(path, headers, httplib::RpcWorker::EncryptText(oik, oot, text), "text/plain");
    if (!reply) {
      state.SkipWithError(("no reply: " + httplib::to_string(reply.error())).c_str());
      break;
    }
    std::string err;
    std::string text = httplib::RpcWorker::DecryptText(mine, reply->body, err);
    if (text != "OK") {
      state.SkipWithError(("unexpected reply: " + text + err).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EncryptedCall(benchmark::State& state) { EncryptedCall(state, "/clear-dns-cache", "{}"); }

// The same protocol with an endpoint that runs no command ("stop" with no core running), so
// the cost of the protocol itself shows apart from the DNS flush's commands.
void BM_EncryptedCallNoCommand(benchmark::State& state) {
  EncryptedCall(state, "/tun-mode", R"({"op":"stop"})");
}

BENCHMARK(BM_PlainPost)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EncryptedCall)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EncryptedCallNoCommand)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);

// The console table, then calls per second of both kinds side by side with their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end()) continue;
      std::string name = run.benchmark_name();
      std::string kind = name.rfind("BM_PlainPost", 0) == 0                ? "plain"
                         : name.rfind("BM_EncryptedCallNoCommand", 0) == 0 ? "no-command"
                                                                           : "encrypted";
      rates_[run.threads][kind] = rate->second.value;
    }
  }
  void PrintRatios() const {
    std::printf("\n%-8s %14s %26s %7s %28s %7s\n", "callers", "plain calls/s",
                "encrypted (DNS flush) /s", "ratio", "encrypted (no command) /s", "ratio");
    for (const auto& [threads, kinds] : rates_) {
      double plain = Rate(kinds, "plain");
      double flush = Rate(kinds, "encrypted"), bare = Rate(kinds, "no-command");
      std::printf("%-8d %14.0f %26.0f %6.1fx %28.0f %6.1fx\n", threads, plain, flush,
                  flush > 0 ? plain / flush : 0.0, bare, bare > 0 ? plain / bare : 0.0);
    }
  }

 private:
  static double Rate(const std::map<std::string, double>& kinds, const std::string& kind) {
    auto found = kinds.find(kind);
    return found == kinds.end() ? 0.0 : found->second;
  }

  std::map<int, std::map<std::string, double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  HelperRun helper;
  if (!helper.WaitUntilServing()) {
    std::cerr << "the helper did not start serving on 127.0.0.1:" << kHelperPort
              << " (is another helper running?)" << std::endl;
    return 1;
  }
  PlainServer plain;
  plainServer = &plain;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

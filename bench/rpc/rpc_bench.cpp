// One encrypted helper call ("/get-keys", then "/clear-dns-cache" with Olm bodies) against one
// plain loopback HTTP POST, each alone and with 8 concurrent callers, in the same run. Every
// caller has its own HTTP client, as separate client processes would. A caller that keeps its
// connection open is measured against a plain POST on a kept connection.
//
// Usage: rpc_bench [helper binary] [benchmark flags]; the helper defaults to the built one, so
// another build of it can be measured in the same way.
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
  explicit HelperRun(const std::string& binary) {
    char pattern[] = "/tmp/tavrin-rpc-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    pid_ = fork();
    if (pid_ == 0) {
      std::string path = std::string(TAVRIN_BENCH_STANDINS) + ":" + getenv("PATH");
      setenv("PATH", path.c_str(), 1);
      setenv("TAVRIN_STANDIN_RECORD_DIR", dir_.c_str(), 1);
      // The DNS flush's killall finds no mDNSResponder here and says so on every call.
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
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
    // What loopback HTTP can do: no reply waits for an acknowledgement.
    server_.set_tcp_nodelay(true);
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

// A caller that keeps its connection, and sends each request without waiting (TCP_NODELAY).
void KeepConnection(httplib::Client& client) {
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
}

void PlainPost(benchmark::State& state, bool keepAlive) {
  httplib::Client client("127.0.0.1", plainServer->Port());
  if (keepAlive) KeepConnection(client);
  for (auto _ : state) {
    auto result = client.Post("/plain", "{}", "application/json");
    if (!result || result->body != "OK") state.SkipWithError("plain POST failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainPost(benchmark::State& state) { PlainPost(state, false); }
void BM_PlainPostKeepAlive(benchmark::State& state) { PlainPost(state, true); }

// One encrypted call as the client makes it: fresh helper keys, then the request.
void EncryptedCall(benchmark::State& state, const std::string& path, const std::string& text,
                   bool keepAlive = false) {
  httplib::Client client("127.0.0.1", kHelperPort);
  if (keepAlive) KeepConnection(client);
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

// The same calls, each caller on one kept connection.
void BM_EncryptedCallKeepAlive(benchmark::State& state) {
  EncryptedCall(state, "/tun-mode", R"({"op":"stop"})", true);
}

BENCHMARK(BM_PlainPost)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EncryptedCall)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EncryptedCallNoCommand)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainPostKeepAlive)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EncryptedCallKeepAlive)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);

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
      auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
      std::string kind = starts("BM_PlainPostKeepAlive")       ? "plain kept"
                         : starts("BM_PlainPost")              ? "plain"
                         : starts("BM_EncryptedCallNoCommand") ? "no-command"
                         : starts("BM_EncryptedCallKeepAlive") ? "encrypted kept"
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
    std::printf("\nkept connections (TCP_NODELAY callers)\n%-8s %19s %26s %7s %22s\n", "callers",
                "plain calls/s", "encrypted (no command) /s", "ratio", "ms per encrypted call");
    for (const auto& [threads, kinds] : rates_) {
      double plain = Rate(kinds, "plain kept"), kept = Rate(kinds, "encrypted kept");
      std::printf("%-8d %19.0f %26.0f %6.1fx %22.2f\n", threads, plain, kept,
                  kept > 0 ? plain / kept : 0.0, kept > 0 ? 1000.0 * threads / kept : 0.0);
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
  HelperRun helper(argc > 1 ? argv[1] : TAVRIN_BENCH_HELPER);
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

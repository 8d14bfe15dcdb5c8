// TUN mode against the real helper program, and what the client does when no helper listens.
#include "engine_test_env.h"
#include "os_util_mac.h"
#include "peak_memory.h"
#include "proxy.h"
#include "proxy_worker_sing_box.h"
#include "rpc_worker_get_keys.h"
#include "rpc_worker_sing_box.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <signal.h>

namespace tavrinvpn {
namespace {

using enginetest::Networksetup;
using enginetest::Recorder;

ProxyProfile TunProfile() {
  ProxyProfile p;
  p.ip = "127.0.0.1";
  p.proxy_mode = kProxyModeTun;
  p.http_port = 10077;
  p.socks_port = 12377;
  p.str_params = {{"protocol", "trojan"},
                  {"exePath", TAVRIN_TEST_MACOS_DIR},
                  {"trojan_domain", "node.example"},
                  {"trojan_password", "secret"}};
  p.int_params = {{"trojan_port", 443}};
  p.bool_params = {{"trojan_mux_enabled", true}};
  return p;
}

bool IsSwitchOn(const QStringList& call) {
  return call.value(0) == "-setwebproxy" || call.value(0) == "-setsecurewebproxy" ||
         call.value(0) == "-setsocksfirewallproxy";
}

// The TUN core stand-in's events, one JSON object per line.
std::vector<QJsonObject> CoreEvents(const Recorder& recorder) {
  std::vector<QJsonObject> events;
  for (const QByteArray& line : recorder.Read("TavrinVPNConfusionS.log").split('\n')) {
    if (!line.isEmpty()) events.push_back(QJsonDocument::fromJson(line).object());
  }
  return events;
}

bool HasEvent(const Recorder& recorder, const QString& name) {
  for (const auto& e : CoreEvents(recorder)) {
    if (e["event"].toString() == name) return true;
  }
  return false;
}

// The helper program from the bundle, ended with its process group when the test ends; the
// TUN core it started lives in a group of its own and is ended here too.
class HelperProgram {
 public:
  explicit HelperProgram(const Recorder& recorder)
      : free_(enginetest::WaitPortsFree({15866})),
        recorder_(recorder),
        guard_({TAVRIN_TEST_MACOS_DIR "/TavrinVPNHelper"},
               dir_.filePath("helper.out").toStdString()) {}
  ~HelperProgram() {
    for (const auto& e : CoreEvents(recorder_)) {
      if (e["event"].toString() == "start") kill(e["pid"].toInt(), SIGKILL);
    }
  }
  bool WaitUp() {
    return free_ && guard_.WaitForOutput("Server Up: ", 15000) &&
           enginetest::WaitUntil([] { return enginetest::PortAccepts(15866); }, 15000);
  }

 private:
  bool free_;
  const Recorder& recorder_;
  QTemporaryDir dir_;
  ProcessGuard guard_;
};

TEST(TunMode, ConnectHandsTheSingBoxDocumentToTheHelperCoreAndDisconnectStopsIt) {
  EnsureQtApp();
  Networksetup networksetup;
  Recorder recorder;
  HelperProgram helper(recorder);
  ASSERT_TRUE(helper.WaitUp());

  networksetup.SetServices({{"Wi-Fi", true}});
  const QStringList listing{"Wi-Fi"};
  Proxy proxy(std::make_shared<OsUtilMac>(12377, TAVRIN_TEST_MACOS_DIR));
  ASSERT_TRUE(proxy.Connect(TunProfile(), nullptr));
  EXPECT_TRUE(proxy.IsRunning());
  EXPECT_EQ(enginetest::Switches(networksetup.Calls()), enginetest::SwitchesOff(listing))
      << "TUN mode only switches the system proxies off";

  ASSERT_TRUE(enginetest::WaitUntil([&] { return HasEvent(recorder, "start"); }, 10000));
  ProxyWorkerSingBox reference(TunProfile(), nullptr);
  for (const auto& e : CoreEvents(recorder)) {
    if (e["event"].toString() != "start") continue;
    EXPECT_EQ(e["stdin"].toString().toStdString(), reference.MakeConfigJson() + "\n");
    EXPECT_EQ(e["args"].toArray().last().toString(), "service");
  }

  networksetup.ClearCalls();
  proxy.Disconnect();
  EXPECT_FALSE(proxy.IsRunning());
  EXPECT_TRUE(enginetest::WaitUntil([&] { return HasEvent(recorder, "sigint"); }, 10000))
      << "the helper stops the core on the worker's stop request";
  EXPECT_FALSE(networksetup.Calls().empty()) << "Disconnect still switches the proxies off";
}

TEST(TunMode, ReleasingARunningWorkerLeavesTheCoreToAnExplicitStop) {
  EnsureQtApp();
  Recorder recorder;
  HelperProgram helper(recorder);
  ASSERT_TRUE(helper.WaitUp());
  auto worker = std::make_shared<ProxyWorkerSingBox>(TunProfile(), nullptr);
  worker->Start();
  ASSERT_TRUE(worker->running_);
  ASSERT_TRUE(enginetest::WaitUntil([&] { return HasEvent(recorder, "start"); }, 10000));
  worker.reset();
  enginetest::WaitUntil([] { return false; }, 1000);
  EXPECT_FALSE(HasEvent(recorder, "sigint")) << "destruction sends no stop";

  ProxyWorkerSingBox stopper(TunProfile(), nullptr);
  EXPECT_TRUE(stopper.RunCmd("stop", "", ""));
  EXPECT_TRUE(enginetest::WaitUntil([&] { return HasEvent(recorder, "sigint"); }, 10000));
}

TEST(TunMode, NoHelperListeningMeansErrorConnectionAndAFailedConnect) {
  EnsureQtApp();
  ASSERT_TRUE(enginetest::WaitPortsFree({15866}));
  EXPECT_EQ(httplib::RpcWorkerGetKeys().Call("{}", "", ""), "Error: Connection");

  std::string identityKey, oneTimeKey;
  ProxyWorker::GetOlmKey(identityKey, oneTimeKey);
  EXPECT_TRUE(identityKey.empty());
  EXPECT_TRUE(oneTimeKey.empty());
  EXPECT_EQ(httplib::RpcWorkerSingBox().Call("{}", identityKey, oneTimeKey),
            "Error: idKeyStr or oneTimeStr is empty");

  Networksetup networksetup;
  Proxy proxy(std::make_shared<OsUtilMac>(12377, TAVRIN_TEST_MACOS_DIR));
  EXPECT_FALSE(proxy.Connect(TunProfile(), nullptr));
  EXPECT_FALSE(proxy.IsRunning());
  for (const auto& call : networksetup.Calls()) EXPECT_FALSE(IsSwitchOn(call));
}

TEST(TunMode, StartWithoutHelperLeavesTheWorkerStoppedAndALaterStopSendsNothing) {
  EnsureQtApp();
  ProxyWorkerSingBox worker(TunProfile(), nullptr);
  worker.Start();
  EXPECT_FALSE(worker.running_);
  EXPECT_FALSE(worker.started_);
  worker.Stop();
  EXPECT_FALSE(worker.running_);
}

TEST(TunMode, RunCmdIsTrueExactlyWhenTheHelperAnswersOk) {
  EnsureQtApp();
  Recorder recorder;
  HelperProgram helper(recorder);
  ASSERT_TRUE(helper.WaitUp());
  ProxyWorkerSingBox worker(TunProfile(), nullptr);
  EXPECT_TRUE(worker.RunCmd("stop", "", ""));
  // A "run" without a path is refused by the helper, so the worker does not count as started.
  EXPECT_FALSE(worker.RunCmd("run", "", "{}"));
  EXPECT_FALSE(worker.RunCmd("run", "/bin/sh", "{}")) << "only the bundle's TUN core is run";
}

// A program other than the helper on the helper's port, run by this user or by "nobody"; see
// foreign_listener.py for its modes and what it records.
class ForeignListener {
 public:
  ForeignListener(const std::string& mode, bool asNobody)
      : free_(enginetest::WaitPortsFree({15866})),
        guard_(Command(mode, asNobody), dir_.filePath("listener.out").toStdString()) {}
  bool WaitUp() { return free_ && guard_.WaitForOutput("listening", 15000); }
  // Bytes that reached it, and the request lines it saw.
  long Received() const { return Sum("received "); }
  QStringList Requests() const {
    QStringList requests;
    for (const QString& line : Lines()) {
      if (line.startsWith("request ")) requests << line.mid(8);
    }
    return requests;
  }

 private:
  static std::vector<std::string> Command(const std::string& mode, bool asNobody) {
    std::vector<std::string> command{"/usr/bin/python3",
                                     TAVRIN_TEST_SOURCE_DIR "/tests/engine/foreign_listener.py",
                                     mode, "15866"};
    if (asNobody) {
      command.insert(command.begin(),
                     {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    }
    return command;
  }
  QStringList Lines() const {
    return QString::fromStdString(guard_.Output()).split('\n', Qt::SkipEmptyParts);
  }
  long Sum(const QString& prefix) const {
    long total = 0;
    for (const QString& line : Lines()) {
      if (line.startsWith(prefix)) total += line.mid(prefix.size()).toLong();
    }
    return total;
  }

  bool free_;
  QTemporaryDir dir_;
  ProcessGuard guard_;
};

TEST(TunMode, StartAgainstAForeignListenerFailsInTimeAndItNeverSeesTheRun) {
  EnsureQtApp();
  struct Case {
    const char* mode;
    bool asNobody;
    QStringList requests;  // that reach the listener
  } cases[] = {
      {"drip", false, {"POST /get-keys HTTP/1.1"}},
      {"flood", false, {"POST /get-keys HTTP/1.1"}},
      {"headers", false, {"POST /get-keys HTTP/1.1"}},
      // Run by another user it gets nothing at all, however well it plays the helper.
      {"answer", true, {}},
  };
  for (const Case& c : cases) {
    // Running a listener as another user needs the superuser; the other cases run anyway.
    if (c.asNobody && geteuid() != 0) continue;
    ForeignListener listener(c.mode, c.asNobody);
    ASSERT_TRUE(listener.WaitUp()) << c.mode;
    PeakMemory memory;
    QElapsedTimer timer;
    timer.start();
    ProxyWorkerSingBox worker(TunProfile(), nullptr);
    worker.Start();
    EXPECT_LT(timer.elapsed(), 6500) << c.mode << ": within the 5 s of one call";
    EXPECT_FALSE(worker.running_) << c.mode;
    EXPECT_LT(memory.GrowthKiB(), 16 * 1024) << c.mode << ": memory stays flat";
    EXPECT_EQ(listener.Requests().join("; ").toStdString(), c.requests.join("; ").toStdString())
        << c.mode;
    if (c.requests.isEmpty()) {
      EXPECT_EQ(listener.Received(), 0) << c.mode;
    }
  }
}

TEST(TunMode, AListenerOfTheClientsOwnUserIsTrustedWithTheRun) {
  EnsureQtApp();
  // The same helper-like listener, run by this user, gets the "run" request: the user of the
  // listener is what kept it from the other one.
  ForeignListener listener("answer", false);
  ASSERT_TRUE(listener.WaitUp());
  ProxyWorkerSingBox worker(TunProfile(), nullptr);
  worker.Start();
  EXPECT_FALSE(worker.running_) << "its plain \"OK\" is no encrypted reply";
  EXPECT_EQ(listener.Requests().join("; ").toStdString(),
            "POST /get-keys HTTP/1.1; POST /tun-mode HTTP/1.1");
}

}  // namespace
}  // namespace tavrinvpn

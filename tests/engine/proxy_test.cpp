// The connection holder's decisions, with workers and system switches that record every call.
#include "proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavrinvpn {
namespace {

using Log = std::vector<std::string>;

// Worker that logs each start, stop and destruction under its name, so a test can read the exact
// order in which the holder drives and drops workers. hit_ is what IsHit reports, and starts_
// decides whether Start takes effect. log_ is a reference, so the log must outlive every worker.
class FakeWorker : public ProxyWorker {
 public:
  FakeWorker(ProxyProfile profile, std::string name, bool hit, bool starts, Log& log)
      : ProxyWorker(std::move(profile), nullptr),
        name_(std::move(name)),
        hit_(hit),
        starts_(starts),
        log_(log) {}
  // The release entry is written when the last shared_ptr to the worker goes away, so the log
  // shows when the holder lets go of each worker, not only when it stops it.
  ~FakeWorker() override { log_.push_back("release " + name_); }
  std::string GetProtocol() override { return "fake"; }
  bool IsHit() override { return hit_; }
  void Start() override {
    log_.push_back("start " + name_);
    // Only a worker planned to start sets running_ and started_. Otherwise Start logs and leaves
    // the state unchanged, which is how a core that fails to come up is modelled.
    if (starts_) running_ = started_ = true;
  }
  void Stop() override {
    log_.push_back("stop " + name_);
    // Logs first, then lets the base class Stop run, so the entry appears even if the base does
    // nothing more.
    ProxyWorker::Stop();
  }

 private:
  std::string name_;
  bool hit_;
  bool starts_;
  Log& log_;
};

// One planned worker: its log name, what IsHit returns and whether Start succeeds.
struct WorkerPlan {
  std::string name;
  bool hit;
  bool starts;
};

// The platform layer of this test: hands out the planned workers and records the switches.
class RecordingOsUtil : public OsUtil {
 public:
  explicit RecordingOsUtil(Log& log) : log_(log) {}
  // The getters return empty values; only the switches and the worker list matter to these tests.
  BindDevice GetLocalDevice() override { return BindDevice(); }
  void SetSocksProxyAgent(bool on, int port) override {
    log_.push_back(std::string("socks ") + (on ? "on " : "off ") + std::to_string(port));
  }
  void SetWebProxyAgent(bool on, int port) override {
    log_.push_back(std::string("web ") + (on ? "on " : "off ") + std::to_string(port));
  }
  // The combined switch is one log entry, so a single "web and socks" line per connect or
  // disconnect shows that both proxies change together.
  void SetProxyAgents(bool on, int webPort, int socksPort) override {
    log_.push_back(std::string("web and socks ") + (on ? "on " : "off ") + std::to_string(webPort) +
                   " " + std::to_string(socksPort));
  }
  std::string GetBridge() override { return ""; }
  std::string GetTunnel() override { return ""; }
  std::string GetObfs() override { return ""; }
  // Builds fresh workers from plan on each call, in plan order, all with the given profile. An
  // empty plan yields no workers, which is what the unknown-protocol test relies on.
  std::vector<std::shared_ptr<ProxyWorker>> GetProxyWorker(ProxyProfile profile,
                                                           QObject*) override {
    std::vector<std::shared_ptr<ProxyWorker>> workers;
    for (const auto& w : plan) {
      workers.push_back(std::make_shared<FakeWorker>(profile, w.name, w.hit, w.starts, log_));
    }
    return workers;
  }

  std::vector<WorkerPlan> plan;

 private:
  Log& log_;
};

// The fixed ports 10077 (web) and 12377 (socks) are the numbers the logged switches echo, as in
// "web and socks on 10077 12377".
ProxyProfile Profile(const std::string& ip, ProxyMode mode) {
  ProxyProfile p;
  p.ip = ip;
  p.proxy_mode = mode;
  p.http_port = 10077;
  p.socks_port = 12377;
  return p;
}

class ProxyTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: log_ first, then os_ from it, then proxy_ from os_. On
  // destruction proxy_ goes first and log_ last, so workers can still log their release.
  ProxyTest() : os_(std::make_shared<RecordingOsUtil>(log_)), proxy_(os_) {}
  // Swaps the log out and leaves it empty, so each expectation sees only the entries since the
  // previous Take.
  Log Take() {
    Log taken;
    taken.swap(log_);
    return taken;
  }
  Log log_;
  std::shared_ptr<RecordingOsUtil> os_;
  Proxy proxy_;
};

// A fresh holder has no profile, so the switch is logged with ports 0 0.
TEST_F(ProxyTest, DisconnectOnAFreshHolderSwitchesBothProxiesOffAndStaysIdle) {
  proxy_.Disconnect();
  EXPECT_EQ(Take(), (Log{"web and socks off 0 0"}));
  EXPECT_FALSE(proxy_.IsRunning());
  EXPECT_EQ(proxy_.GetConnectedHost(), "");
}

TEST_F(ProxyTest, UnknownProtocolFailsWithProxiesOffButRemembersTheHost) {
  EXPECT_FALSE(proxy_.Connect(Profile("192.0.2.5", kProxyModeGlobal), nullptr));
  EXPECT_EQ(Take(), (Log{"web and socks off 10077 12377"}));
  EXPECT_EQ(proxy_.GetConnectedHost(), "192.0.2.5");
  // Disconnect leaves the remembered host as it was.
  proxy_.Disconnect();
  EXPECT_EQ(proxy_.GetConnectedHost(), "192.0.2.5");
}

TEST_F(ProxyTest, StartsHitWorkersInOrderThenSwitchesWebAndSocksAtOnce) {
  // obfs is not hit, so it is never started. It is still released at disconnect together with the
  // others.
  os_->plan = {{"obfs", false, true}, {"tunnel", true, true}, {"bridge", true, true}};
  EXPECT_TRUE(proxy_.Connect(Profile("192.0.2.5", kProxyModeAuto), nullptr));
  // Nothing is switched off first: the proxies go straight to the new connection's ports.
  EXPECT_EQ(Take(), (Log{"start tunnel", "start bridge", "web and socks on 10077 12377"}));
  EXPECT_TRUE(proxy_.IsRunning());

  proxy_.Disconnect();
  // The active worker goes last: the holder keeps it until the walk is done.
  EXPECT_EQ(Take(), (Log{"web and socks off 10077 12377", "stop bridge", "release bridge",
                         "stop tunnel", "release obfs", "release tunnel"}));
  EXPECT_FALSE(proxy_.IsRunning());
}

TEST_F(ProxyTest, TunModeConnectTouchesNoSystemProxyButDisconnectStillSwitchesOff) {
  os_->plan = {{"trojan", false, true}, {"bridge", false, true}, {"singbox", true, true}};
  EXPECT_TRUE(proxy_.Connect(Profile("192.0.2.5", kProxyModeTun), nullptr));
  // In TUN mode only singbox is hit. The successful connect logs a switch-off with the profile's
  // ports rather than a switch-on.
  EXPECT_EQ(Take(), (Log{"start singbox", "web and socks off 10077 12377"}));
  proxy_.Disconnect();
  EXPECT_EQ(Take(), (Log{"web and socks off 10077 12377", "stop singbox", "release bridge",
                         "release trojan", "release singbox"}));
}

TEST_F(ProxyTest, ActiveWorkerThatDoesNotRunFailsAndTheOthersKeepRunning) {
  os_->plan = {{"singbox", true, false}, {"bridge", true, true}};
  EXPECT_FALSE(proxy_.Connect(Profile("192.0.2.5", kProxyModeAuto), nullptr));
  // Both hit workers are started although the first never runs; the failure is decided only after
  // every hit worker has been tried.
  EXPECT_EQ(Take(), (Log{"start singbox", "start bridge", "web and socks off 10077 12377"}));
  EXPECT_FALSE(proxy_.IsRunning());
  // Not running: a disconnect only switches off; the next connect releases the old workers.
  proxy_.Disconnect();
  EXPECT_EQ(Take(), (Log{"web and socks off 10077 12377"}));
}

TEST_F(ProxyTest, AnyHitWorkerThatCannotStartFailsTheConnect) {
  // Only tunnel fails to start. obfs and bridge still start, and the connect reports failure after
  // all three were tried.
  os_->plan = {{"obfs", true, true}, {"tunnel", true, false}, {"bridge", true, true}};
  EXPECT_FALSE(proxy_.Connect(Profile("192.0.2.5", kProxyModeGlobal), nullptr));
  EXPECT_EQ(Take(), (Log{"start obfs", "start tunnel", "start bridge",
                         "web and socks off 10077 12377"}));
  // The caller disconnects after a failure; the started cores are stopped then.
  proxy_.Disconnect();
  EXPECT_EQ(Take(), (Log{"web and socks off 10077 12377", "stop bridge", "release bridge",
                         "stop tunnel", "release tunnel", "stop obfs", "release obfs"}));
}

TEST_F(ProxyTest, SecondConnectStopsTheFirstInReverseOrderBeforeStartingAnew) {
  os_->plan = {{"a", true, true}, {"b", false, true}, {"c", true, true}};
  ASSERT_TRUE(proxy_.Connect(Profile("192.0.2.5", kProxyModeGlobal), nullptr));
  Take();
  os_->plan = {{"d", true, true}};
  ASSERT_TRUE(proxy_.Connect(Profile("192.0.2.6", kProxyModeGlobal), nullptr));
  // The old workers are walked from last to first. c is stopped and released, b, never started, is
  // only released, then a. Only after that does d start.
  EXPECT_EQ(Take(), (Log{"stop c", "release c", "release b", "stop a", "release a", "start d",
                         "web and socks on 10077 12377"}));
  EXPECT_EQ(proxy_.GetConnectedHost(), "192.0.2.6");
}

TEST_F(ProxyTest, NoHitWorkerMeansFailure) {
  os_->plan = {{"a", false, true}, {"b", false, true}};
  EXPECT_FALSE(proxy_.Connect(Profile("192.0.2.5", kProxyModeGlobal), nullptr));
  // With no hit worker nothing starts, and the proxies end switched off.
  EXPECT_EQ(Take(), (Log{"web and socks off 10077 12377"}));
}

// Whatever the connection before, a connect ends with the proxies on its own ports when it
// succeeds outside TUN mode, and off otherwise.
TEST_F(ProxyTest, AConnectAfterAnotherSwitchesOnlyAtItsEnd) {
  // switches holds the entries expected after the second worker starts.
  struct Case {
    const char* name;
    ProxyMode mode;
    bool starts;
    Log switches;
  };
  const Case cases[] = {
      {"same ports again", kProxyModeGlobal, true, {"web and socks on 10077 12377"}},
      {"to TUN mode", kProxyModeTun, true, {"web and socks off 10077 12377"}},
      {"failing", kProxyModeGlobal, false, {"web and socks off 10077 12377"}},
  };
  for (const Case& c : cases) {
    os_->plan = {{"first", true, true}};
    // Each round begins from a successful first connect whose log is discarded.
    ASSERT_TRUE(proxy_.Connect(Profile("192.0.2.5", kProxyModeAuto), nullptr));
    Take();
    os_->plan = {{"second", true, c.starts}};
    EXPECT_EQ(proxy_.Connect(Profile("192.0.2.6", c.mode), nullptr), c.starts) << c.name;
    // Every round expects the first worker to be stopped and released before the second starts,
    // followed by the case's switch entries.
    Log expected{"stop first", "release first", "start second"};
    expected.insert(expected.end(), c.switches.begin(), c.switches.end());
    EXPECT_EQ(Take(), expected) << c.name;
    // Disconnects and discards that log so the next round starts from an idle holder.
    proxy_.Disconnect();
    Take();
  }
}

}  // namespace
}  // namespace tavrinvpn

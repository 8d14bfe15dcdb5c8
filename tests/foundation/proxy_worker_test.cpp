/*
 * Exercises the base proxy worker through the smallest subclass, which only names a protocol and
 * starts a sleeping process as its core. A worker keeps its own copy of the profile and parents
 * its core process to the given object. Stop, or the worker's destruction, must end a running
 * core. Each test calls EnsureQtApp before it creates Qt objects.
 */
#include "proxy_worker.h"

#include "qt_app.h"

#include <QObject>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <memory>

namespace tavrinvpn {
namespace {

// The smallest concrete worker: serves "ss" and runs a sleeping process as its core.
class SleepWorker : public ProxyWorker {
 public:
  using ProxyWorker::ProxyWorker;
  std::string GetProtocol() override { return "ss"; }
  // Start sets both flags and blocks until the process is up, so the tests can read its state and
  // pid at once.
  void Start() override {
    started_ = true;
    running_ = true;
    coreProcess_.start("sleep", {"60"});
    coreProcess_.waitForStarted();
  }
};

ProxyProfile ProfileWithProtocol(const char* protocol) {
  ProxyProfile profile;
  if (protocol != nullptr) profile.str_params["protocol"] = protocol;
  return profile;
}

// Signal 0 only probes for the process; ESRCH means no process with that pid exists any more.
bool ProcessGone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

TEST(ProxyWorker, IsHitWhenTheProfileProtocolIsTheWorkers) {
  EnsureQtApp();
  QObject parent;
  // The match is exact and case-sensitive, and a profile without a protocol never matches.
  EXPECT_TRUE(SleepWorker(ProfileWithProtocol("ss"), &parent).IsHit());
  EXPECT_FALSE(SleepWorker(ProfileWithProtocol("trojan"), &parent).IsHit());
  EXPECT_FALSE(SleepWorker(ProfileWithProtocol("SS"), &parent).IsHit());
  EXPECT_FALSE(SleepWorker(ProfileWithProtocol(nullptr), &parent).IsHit());
}

TEST(ProxyWorker, StartsStoppedWithItsOwnProfileCopy) {
  EnsureQtApp();
  QObject parent;
  ProxyProfile profile = ProfileWithProtocol("ss");
  SleepWorker worker(profile, &parent);
  // Changing the caller's profile after construction must not reach the worker's copy.
  profile.str_params["protocol"] = "trojan";
  EXPECT_FALSE(worker.started_);
  EXPECT_FALSE(worker.running_);
  EXPECT_EQ(worker.profile_.GetProtocol(), "ss");
  EXPECT_EQ(worker.coreProcess_.parent(), &parent);
  EXPECT_EQ(worker.writeTimeout_, 30000);
}

TEST(ProxyWorker, StopWithoutStartClearsTheFlagsAndKillsNothing) {
  EnsureQtApp();
  QObject parent;
  SleepWorker worker(ProfileWithProtocol("ss"), &parent);
  worker.started_ = true;  // running_ stays false: nothing may be killed
  worker.Stop();
  EXPECT_FALSE(worker.started_);
  EXPECT_FALSE(worker.running_);
  // With running_ false, Stop only clears the flags and leaves the process alone.
  EXPECT_EQ(worker.coreProcess_.state(), QProcess::NotRunning);
}

TEST(ProxyWorker, StopKillsARunningCore) {
  EnsureQtApp();
  QObject parent;
  SleepWorker worker(ProfileWithProtocol("ss"), &parent);
  worker.Start();
  ASSERT_EQ(worker.coreProcess_.state(), QProcess::Running);
  worker.Stop();
  EXPECT_FALSE(worker.running_);
  EXPECT_TRUE(worker.coreProcess_.waitForFinished(10000));
  // The core is killed rather than asked to exit, so QProcess reports a crash exit.
  EXPECT_EQ(worker.coreProcess_.exitStatus(), QProcess::CrashExit);
}

TEST(ProxyWorker, ReleasingTheLastReferenceKillsTheCore) {
  EnsureQtApp();
  QObject parent;
  std::shared_ptr<ProxyWorker> worker =
      std::make_shared<SleepWorker>(ProfileWithProtocol("ss"), &parent);
  worker->Start();
  qint64 pid = worker->coreProcess_.processId();
  ASSERT_GT(pid, 0);
  ASSERT_FALSE(ProcessGone(pid));
  // Dropping the last shared_ptr runs the destructor, which must have killed the core by the time
  // the pid is checked.
  worker.reset();
  EXPECT_TRUE(ProcessGone(pid));
}

TEST(ProxyWorker, DoubleQuoteFramesTheTextAsIs) {
  EnsureQtApp();
  QObject parent;
  SleepWorker worker(ProfileWithProtocol("ss"), &parent);
  EXPECT_EQ(worker.DoubleQuote("/Applications/Tavrin VPN.app/x"),
            "\"/Applications/Tavrin VPN.app/x\"");
  EXPECT_EQ(worker.DoubleQuote(""), "\"\"");
  // Inner quotes are not escaped; the text is only wrapped.
  EXPECT_EQ(worker.DoubleQuote("a\"b"), "\"a\"b\"");
}

}  // namespace
}  // namespace tavrinvpn

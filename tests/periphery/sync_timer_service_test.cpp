#include "sync_timer.h"

#include "server_checker_node.h"
#include "server_checker_web.h"
#include "user_session.h"

#include "config.h"
#include "config_file.h"
#include "periphery_test_env.h"
#include "seed_control.h"
#include "standin_service.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace tavrinvpn {
namespace {

const char kEmail[] = "user1@tavrin.test";
const char kKickedOut[] = "You've been kicked out! Please login again, thanks very much.";

// The timer against the service stand-in over HTTPS, as outside the test environment.
class SyncTimerServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(PeripheryTestEnv::Get().init_error, "");
    service_ = StartStandin(QStringList{}).release();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(service_->Ready()) << service_->Log().toStdString();
    // Clearing faults and the request log before each test lets SyncBodies count only this test's
    // requests, and keeps one test's faults from changing another's replies.
    service_->ClearFaults();
    QFile::remove(service_->StateDir() + "/requests.jsonl");
    // The node checker gets no servers; it only exists because the web checker is built on one.
    auto node = std::make_shared<ServerCheckerNode>(&parent_, QStringList{});
    web_ = std::make_shared<ServerCheckerWeb>(&parent_, Config::config_base_.default_web_servers,
                                              node);
    web_->Init();
    session_ = std::make_shared<UserSession>(Config::GetOsUtil());
    session_->userProfiles_ = UserProfiles(kEmail, "583016");
    session_->phoneDeviceId_ = "PHONE-1";
    session_->protocol_ = "ss";
    session_->state_ = kSessionConnected;
  }
  void TearDown() override {
    // The timer is dropped first. The interval is then restored to the value the other tests
    // expect a new timer to start with.
    timer_.reset();
    Config::config_base_.sync_interval_ms = 7200000;
  }

  void MakeTimer() {
    // The callback counts syncs whose reply reached the session; failing syncs leave the count as
    // it was.
    timer_ = std::make_shared<SyncTimer>(&parent_, web_, session_, [this] { ++callbacks_; });
  }
  std::vector<QJsonObject> SyncBodies() {
    std::vector<QJsonObject> bodies;
    for (const QJsonObject& r : service_->Requests()) {
      if (r.value("path").toString() == "/open/pc/sync-nodes") {
        bodies.push_back(QJsonDocument::fromJson(r.value("body").toString().toUtf8()).object());
      }
    }
    return bodies;
  }

  static StandinService* service_;
  QObject parent_;
  std::shared_ptr<ServerCheckerWeb> web_;
  std::shared_ptr<UserSession> session_;
  std::shared_ptr<SyncTimer> timer_;
  int callbacks_ = 0;
};

StandinService* SyncTimerServiceTest::service_ = nullptr;

TEST_F(SyncTimerServiceTest, TimeoutPostsTheSessionsSyncAndTheSessionTakesIt) {
  // TUN mode changes nothing: the timer sends the session's own protocol.
  Config::config_file_->SaveProxyMode(kProxyModeTun);
  Config::config_file_->SaveCountryCode("US");
  // The timer is made after this line, so its first timeout comes after 200 ms and not after the
  // default interval.
  Config::config_base_.sync_interval_ms = 200;
  WarningLog log;
  MakeTimer();
  QEventLoop loop;
  // A single-shot guard bounds the wait at 20 s. Its timeout wakes the blocking processEvents call
  // and leaves the guard inactive, which ends the loop even if no sync completes.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(20000);
  while (callbacks_ == 0 && guard.isActive()) {
    // WaitForMoreEvents blocks until an event arrives, so the loop does not spin while the reply
    // is pending.
    loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Stopping before the checks keeps a second 200 ms timeout from adding another callback or
  // another sync body.
  timer_->Stop();
  ASSERT_EQ(callbacks_, 1);
  EXPECT_TRUE(log.Warnings().empty());
  EXPECT_FALSE(session_->GetProxyProfiles().empty());
  const auto bodies = SyncBodies();
  ASSERT_EQ(bodies.size(), 1u);
  const QJsonObject body = bodies[0];
  EXPECT_EQ(body.value("protocol").toString(), "ss");
  EXPECT_EQ(body.value("email").toString(), kEmail);
  EXPECT_EQ(body.value("device_id_phone").toString(), "PHONE-1");
  EXPECT_EQ(body.value("device_id_desk").toString().toStdString(),
            session_->GetLocalDevice().device_id);
  EXPECT_EQ(body.value("device_os_desk").toInt(), 4);
  EXPECT_EQ(body.value("desk_version").toString(), "1.8.0-29");
  EXPECT_EQ(body.value("target_country_code").toString(), "US");
  EXPECT_EQ(body.value("local_continent_code").toString(), "");
  EXPECT_EQ(body.value("local_country_code").toString(), "");
  // The proxy mode is saved in the settings file shared by later tests, so it is put back to auto.
  Config::config_file_->SaveProxyMode(kProxyModeAuto);
}

TEST_F(SyncTimerServiceTest, ForcedLogoutGoesToTheSessionThenCallsBack) {
  service_->SetFault("/open/pc/sync-nodes", "kick-out");
  MakeTimer();
  WarningLog log;
  timer_->DoSync();
  // Unlike the other failed syncs, a forced logout still calls back once the session has logged
  // out.
  EXPECT_EQ(callbacks_, 1);
  EXPECT_EQ(session_->state_, kSessionLogout);
  EXPECT_EQ(log.Warnings(), (std::vector<std::string>{std::string("Sync error:") + kKickedOut}));
}

TEST_F(SyncTimerServiceTest, UnusableRepliesAreLoggedAndLeaveTheSessionAlone) {
  // One unfaulted sync first fills the session, so each faulty reply below can be checked against
  // the profile count and data version it left.
  MakeTimer();
  timer_->DoSync();
  ASSERT_EQ(callbacks_, 1);
  const auto profiles = session_->GetProxyProfiles().size();
  const auto version = session_->dataVersion_;
  struct Case {
    QJsonValue fault;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {QJsonValue("garbage"), "Sync error:Response error: format"},
      {QJsonValue(QJsonObject{{"status", 204}}), "Sync error:Http error: 204"},
      {QJsonValue("unknown-user"), "Sync error:User unexists"},
      // Accepted by the envelope, refused by the session.
      {QJsonValue(QJsonObject{{"envelope", QJsonObject{{"code", 200},
                                                       {"msg", "success"},
                                                       {"api", "/open/pc/sync-nodes"},
                                                       {"status", "normal"},
                                                       {"desk_version", "1.8.0-29"},
                                                       {"data_version", 9},
                                                       {"peers", 3}}}}),
       "Sync error:Error peers"},
  };
  for (const Case& c : cases) {
    // Each case faults only the sync path, with one of the three fault forms: a fault name, a bare
    // HTTP status, or a full envelope.
    service_->SetFaults(QJsonObject{{"/open/pc/sync-nodes", c.fault}});
    // A new WarningLog per case clears the shared warning list in its constructor, so each
    // expectation sees exactly that one sync's warning.
    WarningLog log;
    timer_->DoSync();
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{c.warning}));
  }
  // Still one callback: none of the four refused replies called back.
  EXPECT_EQ(callbacks_, 1);
  EXPECT_EQ(session_->state_, kSessionConnected);
  EXPECT_EQ(session_->GetProxyProfiles().size(), profiles);
  EXPECT_EQ(session_->dataVersion_, version);
}

}  // namespace
}  // namespace tavrinvpn

/*
 * Runs the sync timer against the built-in mock API, which SetUp turns on through is_test and
 * TearDown turns off. Each test gets a fresh checker, a connected session using "ss", and a timer
 * built in SetUp, so the timer is already running when the test body starts. The mock user picked
 * by name through MockEmail decides whether the reply is accepted, refused or a forced logout. The
 * timer's own QTimer is reached through findChild to check its state.
 */
#include "sync_timer.h"

#include "mock_api_data.h"
#include "server_checker_node.h"
#include "server_checker_web.h"
#include "user_session.h"

#include "config.h"
#include "config_file.h"
#include "periphery_test_env.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>
#include <string>

namespace tavrinvpn {
namespace {

// The timer against the built-in mock API of the test environment.
class SyncTimerMockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PeripheryTestEnv::Get().init_error, "");
    // The flag lives in the shared configuration and stays set until TearDown clears it.
    Config::config_base_.is_test = true;
    auto node = std::make_shared<ServerCheckerNode>(&parent_, QStringList{});
    web_ = std::make_shared<ServerCheckerWeb>(&parent_, QStringList{"127.0.0.9"}, node);
    web_->Init();
    session_ = std::make_shared<UserSession>(Config::GetOsUtil());
    session_->state_ = kSessionConnected;
    session_->protocol_ = "ss";
    timer_ = std::make_shared<SyncTimer>(&parent_, web_, session_, [this] { ++callbacks_; });
  }
  void TearDown() override {
    timer_.reset();
    Config::config_base_.is_test = false;
  }

  // findChild returns the timer's first QTimer child, or null if it has none; the first test
  // asserts it is there.
  QTimer* Timer() { return timer_->findChild<QTimer*>(); }

  QObject parent_;
  std::shared_ptr<ServerCheckerWeb> web_;
  std::shared_ptr<UserSession> session_;
  std::shared_ptr<SyncTimer> timer_;
  int callbacks_ = 0;
};

TEST_F(SyncTimerMockTest, RunsFromConstructionWithTheSyncInterval) {
  ASSERT_NE(Timer(), nullptr);
  EXPECT_TRUE(Timer()->isActive());
  EXPECT_FALSE(Timer()->isSingleShot());
  // The interval comes from the shared configuration at construction; the service test restores
  // this value in its TearDown.
  EXPECT_EQ(Timer()->interval(), 7200000);
  EXPECT_EQ(callbacks_, 0);
}

TEST_F(SyncTimerMockTest, StartKeepsARunningIntervalAndStopIsIdempotent) {
  const int interval = Config::config_base_.sync_interval_ms;
  Config::config_base_.sync_interval_ms = 1000;
  // Start on a running timer leaves it alone, so the new 1000 ms is not taken yet.
  timer_->Start();
  EXPECT_TRUE(Timer()->isActive());
  EXPECT_EQ(Timer()->interval(), interval);
  timer_->Stop();
  EXPECT_FALSE(Timer()->isActive());
  timer_->Stop();
  EXPECT_FALSE(Timer()->isActive());
  // After a Stop, Start reads the current sync interval, which is why the interval is now 1000.
  timer_->Start();
  EXPECT_TRUE(Timer()->isActive());
  EXPECT_EQ(Timer()->interval(), 1000);
  Config::config_base_.sync_interval_ms = interval;
}

TEST_F(SyncTimerMockTest, AcceptedSyncCallsBackOnceAndLogsNothing) {
  // This mock user's sync is accepted; the profile count and data version below come from the
  // mock's data.
  session_->userProfiles_ = UserProfiles(MockEmail("user2"), kMockPassword);
  WarningLog log;
  timer_->DoSync();
  EXPECT_EQ(callbacks_, 1);
  EXPECT_TRUE(log.Warnings().empty());
  EXPECT_EQ(session_->GetProxyProfiles().size(), 3u);
  EXPECT_EQ(session_->dataVersion_, 1559041199282);
}

TEST_F(SyncTimerMockTest, ForcedLogoutReachesTheSessionAndCallsBack) {
  const std::string kicked = "You've been kicked out! Please login again, thanks very much.";
  session_->userProfiles_ = UserProfiles(MockEmail("user10"), kMockPassword);
  // This mock user's first two syncs are accepted and its third is a forced logout, so the log is
  // only opened before the third.
  timer_->DoSync();
  timer_->DoSync();
  ASSERT_EQ(callbacks_, 2);
  ASSERT_EQ(session_->state_, kSessionConnected);
  WarningLog log;
  timer_->DoSync();
  EXPECT_EQ(callbacks_, 3);
  EXPECT_EQ(session_->state_, kSessionLogout);
  EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Sync error:" + kicked}));
}

TEST_F(SyncTimerMockTest, RefusedSyncIsLoggedAndNeverReachesTheSession) {
  // Nobody logged in: the request still goes out, with an empty e-mail.
  WarningLog log;
  timer_->DoSync();
  EXPECT_EQ(callbacks_, 0);
  EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Sync error:User unexists"}));
  EXPECT_EQ(session_->state_, kSessionConnected);
  EXPECT_TRUE(session_->GetProxyProfiles().empty());
}

TEST_F(SyncTimerMockTest, SessionErrorIsLoggedWithoutCallback) {
  session_->userProfiles_ = UserProfiles(MockEmail("user1"), kMockPassword);
  // The user's mock data holds no trojan profile, so the session refuses the sync. The error is
  // logged and no callback follows.
  session_->protocol_ = "trojan";
  WarningLog log;
  timer_->DoSync();
  EXPECT_EQ(callbacks_, 0);
  EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Sync error:Error no trojan data!"}));
}

}  // namespace
}  // namespace tavrinvpn

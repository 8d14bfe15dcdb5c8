/*
 * Tests LocalInfoChecker against a StandinService that is started once for the suite, with its
 * faults cleared before each test. Each callback is recorded as a Call, so a test can check
 * whether the answer was fresh and which codes it carried. The checker keeps its last good answer.
 * Without a refresh it answers from that held value and sends nothing. With a refresh it asks the
 * service, and on any faulty reply it returns the held value marked not fresh. Every lookup is
 * expected to call back before FetchLocalInfo returns, even when a second lookup starts from the
 * event loop.
 */
#include "local_info_checker.h"

#include "api_test_env.h"
#include "peak_memory.h"
#include "standin_service.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace tavrinvpn {
namespace {

// One callback call: whether the answer came from a new lookup, and the codes it carried.
struct Call {
  bool fresh;
  std::string continent;
  std::string country;
};

class LocalInfoCheckerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The configuration must have loaded without error before the service starts; the service log
    // is printed if it never becomes ready.
    ASSERT_EQ(ApiTestEnv::Get().init_error, "");
    service_ = new StandinService();
    ASSERT_TRUE(service_->Ready()) << service_->Log().toStdString();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(service_, nullptr);
    // The service outlives each test, so a fault set by one test would otherwise carry over to the
    // next.
    service_->ClearFaults();
  }

  LocalInfoChecker::Callback Record(std::vector<Call>& calls) {
    // The lambda holds calls by reference, so the vector must outlive every lookup that uses this
    // callback.
    return [&calls](bool fresh, LocalInfo info) {
      calls.push_back({fresh, info.continent_code, info.country_code});
    };
  }

  static StandinService* service_;
  // gtest builds a new fixture for each test, so every test starts with a checker that holds
  // nothing. With no proxy, requests go straight to the local service.
  LocalInfoChecker checker_{QNetworkProxy(QNetworkProxy::NoProxy)};
};

StandinService* LocalInfoCheckerTest::service_ = nullptr;

TEST_F(LocalInfoCheckerTest, HeldAnswerWithoutRefreshSendsNothing) {
  std::vector<Call> calls;
  // Comparing the request counts shows that a lookup without refresh, with nothing held, still
  // calls back with empty codes but sends no request.
  const std::size_t before = service_->Requests().size();
  checker_.FetchLocalInfo(false, Record(calls));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].fresh);
  EXPECT_EQ(calls[0].continent, "");
  EXPECT_EQ(calls[0].country, "");
  EXPECT_EQ(service_->Requests().size(), before);
  // A null callback must be accepted.
  checker_.FetchLocalInfo(false, nullptr);
}

TEST_F(LocalInfoCheckerTest, RefreshAsksServiceAndKeepsLastGoodAnswer) {
  std::vector<Call> calls;
  checker_.FetchLocalInfo(true, Record(calls));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].fresh);
  EXPECT_EQ(calls[0].continent, "EU");
  EXPECT_EQ(calls[0].country, "DE");
  const QJsonObject request = service_->Requests().back();
  // The recorded request shows the lookup is a GET on the root path of this host, with the key in
  // the query string and no "bik" field.
  EXPECT_EQ(request.value("host").toString(), "127.0.0.4");
  EXPECT_EQ(request.value("method").toString(), "GET");
  EXPECT_EQ(request.value("path").toString(), "/");
  EXPECT_EQ(request.value("query").toString(),
            "api-key=5fe90bf35edf7375ed72fd72c6c537930fb1f4f755de9c4a3f36256b");
  EXPECT_TRUE(request.value("bik").isNull());

  checker_.FetchLocalInfo(false, Record(calls));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].fresh);
  EXPECT_EQ(calls[1].country, "DE");

  // Each named fault must leave the held EU/DE answer in place and report it as not fresh.
  for (const char* fault :
       {"missing-continent", "number-country", "array", "garbage", "http-500", "oversized"}) {
    service_->SetFault("geo", fault);
    calls.clear();
    // PeakMemory measures memory growth during this one lookup, which must stay under 16 MiB.
    const PeakMemory memory;
    checker_.FetchLocalInfo(true, Record(calls));
    // "oversized" streams 64 MiB: the lookup stops at its limit instead of reading it all.
    EXPECT_LT(memory.GrowthKiB(), 16 * 1024) << fault;
    ASSERT_EQ(calls.size(), 1u) << fault;
    EXPECT_FALSE(calls[0].fresh) << fault;
    EXPECT_EQ(calls[0].continent, "EU") << fault;
    EXPECT_EQ(calls[0].country, "DE") << fault;
  }
}

TEST_F(LocalInfoCheckerTest, LookupStartedDuringAWaitingOneDoesNotDeadlock) {
  std::vector<Call> outer;
  std::vector<Call> inner;
  // Starts a second lookup from the event loop while the first one waits for its (late) reply.
  service_->SetFault("geo", "slow");
  // A zero-delay timer runs only once an event loop spins, which happens while the outer lookup
  // waits for the slow reply, so the inner lookup starts in the middle of that wait.
  QTimer::singleShot(0, [&] { checker_.FetchLocalInfo(true, Record(inner)); });
  checker_.FetchLocalInfo(true, Record(outer));
  ASSERT_EQ(inner.size(), 1u);
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_TRUE(inner[0].fresh);
  EXPECT_TRUE(outer[0].fresh);
  EXPECT_EQ(outer[0].country, "DE");
  // The lock is free again.
  std::vector<Call> after;
  // A lookup without refresh that still calls back afterwards shows that nothing was left holding
  // the lock.
  checker_.FetchLocalInfo(false, Record(after));
  EXPECT_EQ(after.size(), 1u);
}

}  // namespace
}  // namespace tavrinvpn

#include "server_checker_node.h"
#include "server_checker_web.h"

#include "config.h"
#include "config_file.h"
#include "olm_util.h"
#include "periphery_test_env.h"
#include "seed_control.h"
#include "standin_service.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace tavrinvpn {
namespace {

// The checkers with their lists and current server in view.
class TestNode : public ServerCheckerNode {
 public:
  using ServerChecker::checkTimer_;
  using ServerChecker::currentServer_;
  using ServerChecker::servers_;
  using ServerCheckerNode::ServerCheckerNode;
};

class TestWeb : public ServerCheckerWeb {
 public:
  using ServerChecker::currentServer_;
  using ServerChecker::servers_;
  using ServerCheckerWeb::ServerCheckerWeb;
};

int Total(const QMap<QString, int>& servers) {
  return std::accumulate(servers.begin(), servers.end(), 0);
}

int Count(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

int CountPath(const std::vector<std::string>& log, const std::string& path) {
  return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& e) {
    return e.size() > path.size() && e.compare(e.size() - path.size(), path.size(), path) == 0 &&
           e[e.size() - path.size() - 1] == ' ';
  }));
}

// Keeps the event loop running for `ms`, or until `done` holds.
template <typename Done>
void Spin(int ms, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

// The health check against the service stand-in, its seed servers included, on loopback.
class HealthCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(PeripheryTestEnv::Get().init_error, "");
    service_ = StartStandin(QStringList{"--seeds"}).release();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(service_->Ready()) << service_->Log().toStdString();
    service_->ClearFaults();
    seeds_.ClearFaults();
    seeds_.ClearRequests();
    QFile::remove(service_->StateDir() + "/requests.jsonl");
    node_ = std::make_shared<TestNode>(&parent_, Config::config_base_.default_node_servers);
    node_->Init();
    web_ = std::make_shared<TestWeb>(&parent_, Config::config_base_.default_web_servers, node_);
    web_->Init();
  }
  void TearDown() override {
    web_.reset();
    node_.reset();
  }

  // Host of a base URL "https://host:port".
  static std::string Host(const std::string& base) {
    const auto begin = base.find("://") + 3;
    return base.substr(begin, base.rfind(':') - begin);
  }
  // The API requests of `path` so far, as "host path".
  static std::vector<std::string> ApiLog() {
    std::vector<std::string> log;
    for (const QJsonObject& r : service_->Requests()) {
      log.push_back((r.value("host").toString() + " " + r.value("path").toString()).toStdString());
    }
    return log;
  }
  static QJsonObject Envelope(const char* json) {
    return QJsonObject{{"envelope", QJsonDocument::fromJson(json).object()}};
  }
  // A good ping reply with `length` characters of padding.
  static QJsonObject Padded(int length) {
    return QJsonObject{
        {"envelope", QJsonObject{{"message", "OK"}, {"pad", QString(length, QChar('x'))}}}};
  }

  static StandinService* service_;
  SeedControl seeds_{*service_};
  QObject parent_;
  std::shared_ptr<TestNode> node_;
  std::shared_ptr<TestWeb> web_;
};

StandinService* HealthCheckTest::service_ = nullptr;

TEST_F(HealthCheckTest, PingAnsweredOkChangesNothing) {
  const QMap<QString, int> before = node_->servers_;
  const std::string current = node_->GetServerAddress();
  int attempts = 0;
  node_->DoCheckServersAvailable(node_->servers_, attempts, nullptr, true);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(node_->GetServerAddress(), current);
  EXPECT_EQ(node_->servers_, before);
  const auto requests = seeds_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].value("host").toString().toStdString(), Host(current));
  EXPECT_EQ(requests[0].value("path").toString(), "/ping");
  EXPECT_FALSE(requests[0].value("bik").toString().isEmpty());

  const std::string api = web_->GetServerAddress();
  attempts = 0;
  web_->DoCheckServersAvailable(web_->servers_, attempts, nullptr, true);
  EXPECT_EQ(web_->GetServerAddress(), api);
  EXPECT_EQ(Total(web_->servers_), 0);
  EXPECT_EQ(ApiLog(), (std::vector<std::string>{Host(api) + " /open/ping"}));
}

TEST_F(HealthCheckTest, FailedPingRaisesTheScoreAndMovesOn) {
  const std::string current = node_->GetServerAddress();
  const QString host = QString::fromStdString(Host(current));
  seeds_.SetFaults(QJsonObject{{host + "/ping", "http-500"}});
  std::string error;
  std::string value = "OK";
  node_->DoRequest(current + "/ping", node_->GetUpdateServersSslConfig(), "message", error, value,
                   nullptr, "");
  // Qt turns an HTTP error status into a network error of its own (401, server error).
  EXPECT_EQ(error.rfind("Network error(401): ", 0), 0u) << error;
  int attempts = 0;
  node_->DoCheckServersAvailable(node_->servers_, attempts, nullptr, false);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(node_->servers_.value(host), 1);
  EXPECT_EQ(Total(node_->servers_), 1);
  EXPECT_NE(node_->GetServerAddress(), current);
  EXPECT_FALSE(node_->GetServerAddress().empty());
}

TEST_F(HealthCheckTest, FailureOfAKeyWithAPrefixKeyIsChargedToItself) {
  // 127.0.1.1 sorts before 127.0.1.10 and is part of its address.
  auto node = std::make_shared<TestNode>(&parent_, QStringList{"127.0.1.1", "127.0.1.10"});
  node->SetServerRandom(QMap<QString, int>{{"127.0.1.10", 0}});
  ASSERT_EQ(node->GetServerAddress(), "https://127.0.1.10:11000");
  seeds_.SetFaults(QJsonObject{{"127.0.1.10/ping", "http-500"}});
  int attempts = 0;
  node->DoCheckServersAvailable(node->servers_, attempts, nullptr, false);
  EXPECT_EQ(node->servers_.value("127.0.1.10"), 1);
  EXPECT_EQ(node->servers_.value("127.0.1.1"), 0);
  EXPECT_EQ(node->GetServerAddress(), "https://127.0.1.1:11000");
  // And the selection leaves the failed server, also when it is the longer key.
  node->SetServerRandom(node->servers_);
  EXPECT_EQ(node->GetServerAddress(), "https://127.0.1.10:11000");
}

TEST_F(HealthCheckTest, AllSeedServersFailingStopsAtTheRetryBound) {
  seeds_.SetFaults(QJsonObject{{"/ping", "http-500"}});
  node_->DoCheck();
  const auto log = seeds_.Log();
  EXPECT_EQ(CountPath(log, "/ping"), 21);
  EXPECT_EQ(CountPath(log, "/find_seeds"), 1);
  EXPECT_EQ(Total(node_->servers_), 21);
  // Least-failed first: ten servers, 21 failures.
  const auto [low, high] = std::minmax_element(node_->servers_.begin(), node_->servers_.end());
  EXPECT_EQ(*low, 2);
  EXPECT_EQ(*high, 3);
  // Every ping went to the server picked after the one before it failed.
  for (std::size_t i = 1; i < log.size(); ++i) {
    if (CountPath({log[i]}, "/ping") == 1 && CountPath({log[i - 1]}, "/ping") == 1) {
      EXPECT_NE(log[i], log[i - 1]) << i;
    }
  }
  // The last pick comes after the last failure and is not pinged in this check.
  EXPECT_NE(Host(node_->GetServerAddress()) + " /ping", log[log.size() - 2]);
}

TEST_F(HealthCheckTest, SeedCheckPingsBeforeItAsksForTheList) {
  // One known seed server, failing: every ping goes to it, then the list adds the others.
  auto node = std::make_shared<TestNode>(&parent_, QStringList{"127.0.1.3"});
  node->Init();
  seeds_.SetFaults(QJsonObject{{"/ping", "http-500"}});
  node->DoCheck();
  EXPECT_EQ(Count(seeds_.Log(), "127.0.1.3 /ping"), 21);
  EXPECT_EQ(node->servers_.value("127.0.1.3"), 21);
  EXPECT_EQ(node->servers_.size(), 10);
  EXPECT_EQ(Total(node->servers_), 21);
  EXPECT_EQ(node->GetServerAddress(), "https://127.0.1.3:11000");
}

TEST_F(HealthCheckTest, ApiCheckAsksForTheListBeforeItPings) {
  // One known API server; the list from the seed server brings the other two before the
  // pings, which all fail and spread over the three.
  auto web = std::make_shared<TestWeb>(&parent_, QStringList{"127.0.0.2"}, node_);
  web->Init();
  service_->SetFault("/open/ping", "http-500");
  web->DoCheck();
  EXPECT_EQ(Count(seeds_.Log(), Host(node_->GetServerAddress()) + " /find_webservers"), 1);
  EXPECT_EQ(seeds_.Log().size(), 1u);
  EXPECT_EQ(CountPath(ApiLog(), "/open/ping"), 21);
  EXPECT_EQ(web->servers_,
            (QMap<QString, int>{{"127.0.0.1", 7}, {"127.0.0.2", 7}, {"127.0.0.3", 7}}));
}

TEST_F(HealthCheckTest, ReplyErrorsOfOneRequest) {
  struct Case {
    QJsonValue fault;
    std::string error;
    std::string value;
  };
  const std::vector<Case> cases = {
      {QJsonValue(), "", "OK"},
      {"garbage", "Response error: format", "OK"},
      {"no-bik", "Response error: format", "OK"},
      {QJsonObject{{"status", 204}}, "Http error: 204", "OK"},
      {Envelope(R"({"message":"Busy"})"), "Error message: Busy", "Busy"},
      {Envelope(R"({"msg":"OK"})"), "Error message: ", ""},
      // Seed-server replies are short: 64 KiB at most (the sealed reply is a third longer).
      {Padded(40000), "", "OK"},
      {Padded(60000), "Network error(5): Operation canceled", "OK"},
  };
  const std::string current = node_->GetServerAddress();
  const std::size_t accounts = OlmUtil::olmUtilMap_.size();
  for (const Case& c : cases) {
    if (c.fault.isUndefined() || c.fault.isNull()) {
      seeds_.ClearFaults();
    } else {
      seeds_.SetFaults(QJsonObject{{"/ping", c.fault}});
    }
    std::string error = "left over";
    std::string value = "OK";
    const QJsonDocument doc =
        node_->DoRequest(current + "/ping", node_->GetUpdateServersSslConfig(), "message", error,
                         value, nullptr, "");
    EXPECT_EQ(error, c.error) << c.error;
    EXPECT_EQ(value, c.value) << c.error;
    EXPECT_EQ(doc.isObject(), c.error.empty() || c.error.rfind("Error message", 0) == 0);
  }
  // Each request's one-shot account is gone, also when its reply could not be used.
  EXPECT_EQ(OlmUtil::olmUtilMap_.size(), accounts);
}

TEST_F(HealthCheckTest, ServersFromAListReply) {
  struct Case {
    const char* json;
    std::string error;
    QStringList servers;
  };
  const std::vector<Case> cases = {
      {R"({"message":"OK","peers":[]})", "", {}},
      {R"({"message":"OK"})", "No peers", {}},
      {R"({"message":"OK","peers":{"ip":"127.0.1.20"}})", "Error peers", {}},
      {R"({"peers":[{"ip":"127.0.1.20"},{"ip":"api.example.test"}]})",
       "",
       {"127.0.1.20", "api.example.test"}},
      {R"({"peers":[{"ip":"127.0.1.20"},{"port":1}]})", "Error ip", {"127.0.1.20"}},
      {R"({"peers":[{"ip":"127.0.1.20"},{"ip":""}]})", "Error ip", {"127.0.1.20"}},
      {R"({"peers":[{"ip":"127.0.1.20"},{"ip":7}]})", "Error ip", {"127.0.1.20"}},
      {R"({"peers":[{"ip":"127.0.1.20"},3]})", "Error peers", {"127.0.1.20"}},
      // A listed server becomes part of a URL and of the stored list.
      {R"({"peers":[{"ip":"127.0.1.20:1/x"}]})", "Error ip", {}},
      {R"({"peers":[{"ip":"a,b"}]})", "Error ip", {}},
      {R"({"peers":[{"ip":"1"},{"ip":" 127.0.1.21"}]})", "Error ip", {"1"}},
      {R"({"peers":[{"ip":"127.0.1.22\n"}]})", "Error ip", {}},
  };
  for (const Case& c : cases) {
    std::string error = "left over";
    const QStringList servers = node_->GetServersFromDoc(QJsonDocument::fromJson(c.json), error);
    EXPECT_EQ(error, c.error) << c.json;
    EXPECT_EQ(servers, c.servers) << c.json;
  }
}

TEST_F(HealthCheckTest, ListRepliesMergeOnlyWhenWhollyValid) {
  struct Case {
    const char* reply;
    QStringList added;
  };
  const std::vector<Case> cases = {
      {R"({"message":"OK","peers":[]})", {}},
      {R"({"message":"OK","domain":"other.test"})", {}},
      {R"({"message":"OK","peers":[{"ip":"127.0.1.30"},{"port":1}]})", {}},
      {R"({"message":"Busy","peers":[{"ip":"127.0.1.31"}]})", {}},
      {R"({"message":"OK","peers":[{"ip":"127.0.1.32:80"}]})", {}},
      {R"({"message":"OK","peers":[{"ip":"127.0.1.2"},{"ip":"127.0.1.33"}]})", {"127.0.1.33"}},
  };
  node_->servers_["127.0.1.2"] = 5;
  for (const Case& c : cases) {
    QMap<QString, int> expected = node_->servers_;
    for (const QString& server : c.added) expected[server] = 0;
    seeds_.SetFaults(QJsonObject{{"/find_seeds", Envelope(c.reply)}});
    node_->DoCheckServers(nullptr);
    EXPECT_EQ(node_->servers_, expected) << c.reply;
  }
  EXPECT_EQ(node_->servers_.value("127.0.1.2"), 5);
  // A reply without peers was not read for its domain.
  EXPECT_NE(Config::config_file_->GetMobileAppURL(), "other.test");
  // The changed list lives in memory only.
  EXPECT_FALSE(Config::config_file_->GetNodeServers().join(",").contains("127.0.1.33"));
}

TEST_F(HealthCheckTest, SeedDomainIsStoredWhenItIsAPlainHostNameThatChanged) {
  auto reportDomain = [this](const QJsonValue& domain) {
    seeds_.SetFaults(QJsonObject{
        {"/find_seeds", QJsonObject{{"envelope", QJsonObject{{"message", "OK"},
                                                              {"peers", QJsonArray{}},
                                                              {"domain", domain}}}}}});
    node_->DoCheckServers(nullptr);
  };
  ASSERT_TRUE(Config::config_file_->SaveMobileAppURL("before.test"));
  // The stand-in's own reply names a URL, not a host: it is not taken.
  node_->DoCheckServers(nullptr);
  EXPECT_EQ(Config::config_file_->GetMobileAppURL(), "before.test");
  for (const char* host : {"m.test", "web-2.M.test", "127.0.0.5"}) {
    reportDomain(host);
    EXPECT_EQ(Config::config_file_->GetMobileAppURL(), host);
  }
  // The host goes into a rich-text link and a URL: anything else leaves the stored host and
  // the settings file as they were.
  const QByteArray file = [] {
    QFile f(ConfigFile::GetConfigPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  ASSERT_FALSE(file.isEmpty());
  const QJsonValue ignored[] = {"",
                                "https://m.test/",
                                "m.test/path",
                                "m.test:8443",
                                "m.test\" onclick=\"x",
                                "<a href=\"https://evil.test/\">m.test</a>",
                                "m test",
                                "-m.test",
                                "m.test.",
                                "javascript:alert(1)",
                                "m.t\u00e9st",
                                "m.test\n",
                                7,
                                QJsonArray{"m.test"}};
  for (const QJsonValue& domain : ignored) {
    reportDomain(domain);
    EXPECT_EQ(Config::config_file_->GetMobileAppURL(), "127.0.0.5")
        << QJsonDocument(QJsonArray{domain}).toJson().toStdString();
  }
  QFile after(ConfigFile::GetConfigPath());
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), file);
  // The API-server list carries no domain that counts.
  seeds_.SetFaults(QJsonObject{
      {"/find_webservers", Envelope(R"({"message":"OK","peers":[],"domain":"w.test"})")}});
  web_->DoCheckServers(nullptr);
  EXPECT_EQ(Config::config_file_->GetMobileAppURL(), "127.0.0.5");
}

TEST_F(HealthCheckTest, StartedChecksRunOneAtATime) {
  // With an interval far below the length of a check, timeouts come while a check waits; each
  // check still runs whole before the next: ping, list, ping, list...
  node_->Start(5);
  ASSERT_TRUE(node_->checkTimer_ && node_->checkTimer_->isActive());
  Spin(20000, [&] { return CountPath(seeds_.Log(), "/find_seeds") >= 3; });
  node_->checkTimer_->stop();
  const auto log = seeds_.Log();
  ASSERT_GE(CountPath(log, "/find_seeds"), 3);
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(CountPath({log[i]}, i % 2 == 0 ? "/ping" : "/find_seeds"), 1) << i << log[i];
  }
  EXPECT_EQ(Total(node_->servers_), 0);
}

TEST_F(HealthCheckTest, SilentServerGivesTheTimeoutError) {
  const std::string current = node_->GetServerAddress();
  seeds_.SetFaults(QJsonObject{{"/ping", "silence"}});
  const std::size_t accounts = OlmUtil::olmUtilMap_.size();
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  std::string value = "OK";
  const QJsonDocument doc = node_->DoRequest(current + "/ping", node_->GetUpdateServersSslConfig(),
                                             "message", error, value, nullptr, "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(29));
  EXPECT_EQ(error, "Network error(-1): Timeout");
  EXPECT_TRUE(doc.isNull());
  EXPECT_EQ(OlmUtil::olmUtilMap_.size(), accounts);
}

}  // namespace
}  // namespace tavrinvpn

/*
 * Checks the mock API replies that requests get when Config is in test mode. SetUp turns test mode
 * on, builds a web checker with one API host and a node checker with none, and gets a
 * NetworkManagerWrapper whose owner callback copies each result into reply_. Post clears reply_,
 * issues the request and returns the copy, so the tests expect the callback to have run once by
 * the time DoRequest returns. Some tests call NetworkManagerDebug::GetDebugData directly to
 * compare exact reply text and key order. The accounts that count their syncs (user6, user7,
 * user9, user10) are each synced only in their own test.
 */
#include "mock_api_data.h"
#include "network_manager_debug.h"
#include "network_manager_wrapper.h"
#include "server_checker_node.h"
#include "server_checker_web.h"
#include "user_session.h"

#include "api_requests.h"
#include "config.h"
#include "periphery_test_env.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

namespace tavrinvpn {
namespace {

// What the owner's callback received for one request.
struct Reply {
  // The number of callback runs for one request; the tests expect exactly 1.
  int calls = 0;
  std::string err;
  int code = 0;
  // Set to the path only on success; error replies leave it "".
  std::string api;
  // The parsed reply; it is null when the transport failed.
  QJsonDocument doc;
};

// Requests through the factory's wrapper in the test environment, as every owner makes them.
class MockApiTest : public ::testing::Test {
 protected:
  // Test mode is set before the checkers and wrapper are built and cleared in TearDown, so it
  // doesn't leak into later tests.
  void SetUp() override {
    ASSERT_EQ(PeripheryTestEnv::Get().init_error, "");
    Config::config_base_.is_test = true;
    auto node = std::make_shared<ServerCheckerNode>(&parent_, QStringList{});
    // The single API host matches the host that the direct GetDebugData requests name.
    web_ = std::make_shared<ServerCheckerWeb>(&parent_, QStringList{"127.0.0.9"}, node);
    web_->Init();
    // The callback captures this and writes into the fixture's reply_.
    wrapper_ = NetworkManagerWrapper::GetNetworkManangerWrapper(
        &parent_, web_,
        [this](const std::string& err, int code, const std::string& api, const QJsonDocument& doc) {
          ++reply_.calls;
          reply_.err = err;
          reply_.code = code;
          reply_.api = api;
          reply_.doc = doc;
        });
  }
  void TearDown() override {
    wrapper_.reset();
    web_.reset();
    Config::config_base_.is_test = false;
  }

  // Clearing reply_ first makes calls count only this request's callback runs.
  Reply Post(const std::string& path, const std::string& body) {
    reply_ = Reply();
    wrapper_->DoRequest(path, body);
    return reply_;
  }
  Reply Login(const std::string& email, const std::string& password) {
    return Post("/open/pc/login",
                MakePostJsonLogin(BindDevice("D", "desk", "4"), email, password, "1.8.0-29"));
  }
  Reply Sync(const std::string& email) {
    return Post("/open/pc/sync-nodes",
                MakePostJsonSync("ss", "4", "D", "P", email, "1.8.0-29", "JP"));
  }

  QObject parent_;
  std::shared_ptr<ServerCheckerWeb> web_;
  std::shared_ptr<NetworkManagerWrapper> wrapper_;
  Reply reply_;
};

std::string Mail(const std::string& name) { return MockEmail(name); }

// A wrong password gives 900, and an unknown address gives 901, including a bare name and another
// domain. The server_error account gives 501 whatever the password. The owner sees the api path
// only on 200, yet the document's api field names the login path in every case.
TEST_F(MockApiTest, LoginRepliesFollowTheAccountRules) {
  struct Case {
    std::string email;
    std::string password;
    std::string err;
    int code;
  };
  const std::vector<Case> cases = {
      {Mail("user1"), "583016", "", 200},
      {Mail("user10"), "583016", "", 200},
      {Mail("user1"), "583017", "Error password", 900},
      {Mail("user11"), "583016", "User unexists", 901},
      {"user1", "583016", "User unexists", 901},
      {"user1@other.test", "583016", "User unexists", 901},
      {Mail("server_error"), "583016", "Server Error 501", 501},
      {Mail("server_error"), "wrong", "Server Error 501", 501},
  };
  for (const Case& c : cases) {
    const Reply r = Login(c.email, c.password);
    EXPECT_EQ(r.calls, 1) << c.email;
    EXPECT_EQ(r.err, c.err) << c.email;
    EXPECT_EQ(r.code, c.code) << c.email;
    EXPECT_EQ(r.api, c.code == 200 ? "/open/pc/login" : "") << c.email;
    EXPECT_EQ(r.doc.object().value("api").toString(), "/open/pc/login") << c.email;
  }
}

// The timeout account reaches the owner as network error 4 with a null document. The http404
// account arrives as an HTTP error, also with no document.
TEST_F(MockApiTest, TransportFailuresOfTheTestAccountsReachTheOwner) {
  const Reply timeout = Login(Mail("timeout"), "583016");
  EXPECT_EQ(timeout.calls, 1);
  // Qt reports an error without a text as "Unknown error".
  EXPECT_EQ(timeout.err.rfind("Network error(4): ", 0), 0u) << timeout.err;
  EXPECT_TRUE(timeout.doc.isNull());
  const Reply http404 = Login(Mail("http404"), "583016");
  EXPECT_EQ(http404.calls, 1);
  EXPECT_EQ(http404.err, "Http error: 404");
  EXPECT_TRUE(http404.doc.isNull());
}

// An empty login body counts as an unknown user. "[1]" gives "Error format" (902) on every path.
// Logout with a proper body is answered 404. A sync for the timeout account gets the ordinary
// unknown-user reply.
TEST_F(MockApiTest, EnvelopeOnlyRepliesForOtherPathsAndBadBodies) {
  const Reply empty = Post("/open/pc/login", "");
  EXPECT_EQ(empty.err, "User unexists");
  EXPECT_EQ(empty.code, 901);
  for (const char* path : {"/open/pc/login", "/open/pc/sync-nodes", "/open/pc/logout"}) {
    const Reply r = Post(path, "[1]");
    EXPECT_EQ(r.err, "Error format") << path;
    EXPECT_EQ(r.code, 902) << path;
    EXPECT_EQ(r.doc.object().value("api").toString(), path);
  }
  const Reply logout = Post("/open/pc/logout", MakePostJsonLogout("D"));
  EXPECT_EQ(logout.err, "Not Found");
  EXPECT_EQ(logout.code, 404);
  EXPECT_EQ(logout.doc.object().value("api").toString(), "/open/pc/logout");
  // The login rules belong to the login path only.
  const Reply syncTimeout = Sync(Mail("timeout"));
  EXPECT_EQ(syncTimeout.err, "User unexists");
}

// Goes straight to GetDebugData, bypassing the wrapper, to see each account's exact login text:
// user1 has one device, user3 three in order, user4 none, and user5 is expired with one. The
// transport-failure accounts give no text.
TEST_F(MockApiTest, LoginReplyTextsCarryStatusAndDevices) {
  const auto text = [](const std::string& email) {
    QNetworkRequest request(QUrl("https://127.0.0.9:9443/open/pc/login"));
    int status = 0;
    std::string reply;
    NetworkManagerDebug::GetDebugData(
        request, MakePostJsonLogin(BindDevice("D", "desk", "4"), email, "583016", "1.8.0-29"),
        status, reply);
    return reply;
  };
  EXPECT_EQ(text(Mail("user1")),
            R"({"code":200,"msg":"success","api":"/open/pc/login","status":"normal",)"
            R"("devices":[{"device_id":"abc123","device_name":"a name","device_os":4}]})");
  const QJsonObject user3 =
      QJsonDocument::fromJson(QByteArray::fromStdString(text(Mail("user3")))).object();
  const QJsonArray devices = user3.value("devices").toArray();
  ASSERT_EQ(devices.size(), 3);
  const char* ids[] = {"abc1231", "abc1232", "abc1233"};
  const int oses[] = {5, 4, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(devices[i].toObject().value("device_id").toString(), ids[i]);
    EXPECT_EQ(devices[i].toObject().value("device_os").toInt(), oses[i]);
  }
  EXPECT_EQ(text(Mail("user4")),
            R"({"code":200,"msg":"success","api":"/open/pc/login","status":"normal",)"
            R"("devices":[]})");
  const QJsonObject user5 =
      QJsonDocument::fromJson(QByteArray::fromStdString(text(Mail("user5")))).object();
  EXPECT_EQ(user5.value("status").toString(), "expired");
  EXPECT_EQ(user5.value("devices").toArray().size(), 1);
  EXPECT_TRUE(text(Mail("timeout")).empty());
  EXPECT_TRUE(text(Mail("http404")).empty());
}

// The percent-encoded quote and backslash are decoded into the api value and escaped in the JSON,
// so parsing returns them literally.
TEST_F(MockApiTest, RequestPathIsQuotedIntoTheReply) {
  // The path is the only request text that enters a reply; a quotation mark or reverse solidus
  // in it must not break the JSON.
  const Reply r = Post("/open/%22x%5C", "");
  EXPECT_EQ(r.err, "Not Found");
  EXPECT_EQ(r.code, 404);
  EXPECT_EQ(r.doc.object().value("api").toString(), "/open/\"x\\");
}

// The exact prefix checks key order as well as values. The full reply has 9 keys and a single
// peer.
TEST_F(MockApiTest, BaseSyncReplyHasTheServiceKeyOrder) {
  QNetworkRequest request(QUrl("https://127.0.0.9:9443/open/pc/sync-nodes"));
  int status = 0;
  std::string text;
  NetworkManagerDebug::GetDebugData(
      request, MakePostJsonSync("ss", "4", "D", "P", Mail("user1"), "1.8.0-29", "JP"), status,
      text);
  const std::string head =
      R"({"code":200,"msg":"success","api":"/open/pc/sync-nodes","status":"normal",)"
      R"("desk_version":"1.0.0","data_version":1559041199281,"force_upgrade":"false",)"
      R"("upgrade_url":")";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
  EXPECT_EQ(reply.keys().size(), 9);
  const QJsonArray peers = reply.value("peers").toArray();
  ASSERT_EQ(peers.size(), 1);
  const QJsonObject peer = peers[0].toObject();
  EXPECT_EQ(peer.value("ps_port").toInt(), 18331);
  EXPECT_EQ(peer.value("encryption").toString(), "chacha20-ietf");
  EXPECT_EQ(peer.value("country_name").toString(), "Japan");
  EXPECT_EQ(peer.value("stamp").toString().size(), 84);
  EXPECT_NE(text.find(R"("peers":[{"ip":")"), std::string::npos);
}

// user2 gets three peers with its own versions. user4 and user5 get empty peer lists with normal
// status. user8 is offered the upgrade. An unknown account gets a 3-key envelope.
TEST_F(MockApiTest, FixedSyncRepliesOfTheAccounts) {
  const Reply user2 = Sync(Mail("user2"));
  ASSERT_EQ(user2.err, "");
  const QJsonObject two = user2.doc.object();
  EXPECT_EQ(two.value("desk_version").toString(), "1.0.1");
  EXPECT_EQ(two.value("data_version").toDouble(), 1559041199282.0);
  const QJsonArray peers = two.value("peers").toArray();
  ASSERT_EQ(peers.size(), 3);
  const char* encryptions[] = {"chacha20-ietf-poly1305", "chacha20-ietf", "chacha20-ietf"};
  const char* countries[] = {"United States", "Japan", "Canada"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(peers[i].toObject().value("encryption").toString(), encryptions[i]);
    EXPECT_EQ(peers[i].toObject().value("country_name").toString(), countries[i]);
    EXPECT_EQ(peers[i].toObject().value("stamp").toString().size(), 16);
  }
  for (const char* name : {"user4", "user5"}) {
    const Reply r = Sync(Mail(name));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.doc.object().value("peers").toArray().isEmpty()) << name;
    EXPECT_EQ(r.doc.object().value("status").toString(), "normal") << name;
  }
  const Reply user8 = Sync(Mail("user8"));
  EXPECT_EQ(user8.doc.object().value("desk_version").toString(), "1.0.1");
  EXPECT_EQ(user8.doc.object().value("force_upgrade").toString(), "true");
  const Reply stranger = Sync(Mail("user0"));
  EXPECT_EQ(stranger.err, "User unexists");
  EXPECT_EQ(stranger.code, 901);
  EXPECT_EQ(stranger.doc.object().keys().size(), 3);
}

// user6's data_version starts at the base value and rises by one per sync of user6 only: …281,
// …282, …283; a login in between, then …284.
TEST_F(MockApiTest, DataVersionOfUser6CountsItsOwnSyncs) {
  EXPECT_EQ(Sync(Mail("user6")).doc.object().value("data_version").toDouble(), 1559041199281.0);
  // Syncs of other accounts leave the counter alone.
  Sync(Mail("user1"));
  Sync(Mail("user8"));
  EXPECT_EQ(Sync(Mail("user6")).doc.object().value("data_version").toDouble(), 1559041199282.0);
  EXPECT_EQ(Sync(Mail("user6")).doc.object().value("data_version").toDouble(), 1559041199283.0);
  // Logging in again does not reset it.
  Login(Mail("user6"), "583016");
  EXPECT_EQ(Sync(Mail("user6")).doc.object().value("data_version").toDouble(), 1559041199284.0);
}

// user7's status alternates on each sync, starting from expired.
TEST_F(MockApiTest, StatusOfUser7AlternatesStartingExpired) {
  const char* expected[] = {"expired", "normal", "expired", "normal", "expired"};
  for (const char* status : expected) {
    EXPECT_EQ(Sync(Mail("user7")).doc.object().value("status").toString(), status);
  }
}

// The first sync of user9 reports the old version without an upgrade; every later sync offers the
// forced upgrade.
TEST_F(MockApiTest, User9OffersTheUpgradeFromItsSecondSync) {
  const QJsonObject first = Sync(Mail("user9")).doc.object();
  EXPECT_EQ(first.value("desk_version").toString(), "1.0.0");
  EXPECT_EQ(first.value("force_upgrade").toString(), "false");
  for (int i = 0; i < 3; ++i) {
    const QJsonObject later = Sync(Mail("user9")).doc.object();
    EXPECT_EQ(later.value("desk_version").toString(), "1.0.1");
    EXPECT_EQ(later.value("force_upgrade").toString(), "true");
  }
}

// The first two syncs succeed. From the third on, the reply is 501 with the kick-out text, a 3-key
// envelope that NeedGoOnDoingSync treats as a reason to go on syncing.
TEST_F(MockApiTest, User10IsKickedOutFromItsThirdSync) {
  for (int i = 0; i < 2; ++i) {
    const Reply normal = Sync(Mail("user10"));
    EXPECT_EQ(normal.err, "");
    EXPECT_EQ(normal.code, 200);
  }
  for (int i = 0; i < 2; ++i) {
    const Reply kicked = Sync(Mail("user10"));
    EXPECT_EQ(kicked.err, "You've been kicked out! Please login again, thanks very much.");
    EXPECT_EQ(kicked.code, 501);
    EXPECT_TRUE(NeedGoOnDoingSync(kicked.code, kicked.err));
    EXPECT_EQ(kicked.doc.object().keys().size(), 3);
    EXPECT_EQ(kicked.doc.object().value("api").toString(), "/open/pc/sync-nodes");
  }
}

// The session steps stop where mock data falls short: the login names no countries, and the trojan
// sync finds no trojan data. An ss sync of user2 gives one profile for each of its three peers.
TEST_F(MockApiTest, MockRepliesEndTheSessionStepsWhereTheServiceDataIsMissing) {
  // A mock login names no countries, and its peers carry no trojan data.
  const Reply login = Login(Mail("user1"), "583016");
  ASSERT_EQ(login.err, "");
  std::vector<Country> countries;
  EXPECT_EQ(UserSession::MakeCountries(countries, login.doc), "Error countries");
  UserSession session(Config::GetOsUtil());
  session.protocol_ = "trojan";
  EXPECT_EQ(session.DoSync(12377, Sync(Mail("user1")).doc), "Error no trojan data!");
  session.protocol_ = "ss";
  EXPECT_EQ(session.DoSync(12377, Sync(Mail("user2")).doc), "");
  EXPECT_EQ(session.GetProxyProfiles().size(), 3u);
}

}  // namespace
}  // namespace tavrinvpn

/*
 * Tests how UserSession turns a sync-nodes reply into proxy profiles and session state. Peer,
 * Trojan and Reply build a valid reply, and each test changes one field of it at a time.
 * MakeProxyProfiles checks the whole reply and every peer and returns an error text, or an empty
 * string on success. DoSync does the same checks and also applies data_version, status, upgrade
 * fields and the kick-out code to the session. The fixture session is built with nullptr and
 * starts connected with protocol "ss".
 */
#include "user_session.h"

#include "api_test_env.h"
#include "base64.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

namespace tavrinvpn {
namespace {

// The defaults give a peer that passes every check. Tests copy it and overwrite one field to hit
// one refusal.
QJsonObject Peer(const QString& ip = "127.0.0.1", int port = 18331) {
  return QJsonObject{{"ip", ip},
                     {"ps_port", port},
                     {"encryption", "chacha20-ietf-poly1305"},
                     {"stamp", "IzEjMiM="},
                     {"country_name", "Japan"}};
}

// A valid trojan object, meant for a peer's "trojan" key.
QJsonObject Trojan() {
  return QJsonObject{{"trojan_port", 18443},
                     {"trojan_workload", 0},
                     {"trojan_encryption_enabled", false},
                     {"trojan_websocket_enabled", true},
                     {"trojan_mux_enabled", false},
                     {"trojan_scheme", "trojan"},
                     {"trojan_domain", "127.0.0.1"},
                     {"trojan_password", "pw"},
                     {"trojan_websocket_path", "/ws"}};
}

// data_version is a double because JSON holds numbers as doubles. The text form of the same value
// is refused below, so it must arrive as a number.
QJsonObject Reply(const QJsonArray& peers, double dataVersion = 1559041199281.0,
                  const QString& status = "normal") {
  return QJsonObject{{"code", 200},
                     {"msg", "success"},
                     {"api", "/open/pc/sync-nodes"},
                     {"desk_version", "1.8.0-29"},
                     {"data_version", dataVersion},
                     {"status", status},
                     {"peers", peers}};
}

QJsonDocument Doc(const QJsonObject& object) { return QJsonDocument(object); }

class SyncReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ApiTestEnv::Get().init_error, "");
    session_.protocol_ = "ss";
    session_.state_ = kSessionConnected;
  }
  UserSession session_{nullptr};
};

TEST_F(SyncReplyTest, ReplyLevelRefusals) {
  struct Case {
    const char* name;
    QJsonObject reply;
    std::string err;
  };
  // without and with each start from a valid one-peer reply, so only the named key is wrong.
  auto without = [](const char* key) {
    QJsonObject r = Reply({Peer()});
    r.remove(key);
    return r;
  };
  auto with = [](const char* key, const QJsonValue& value) {
    QJsonObject r = Reply({Peer()});
    r[key] = value;
    return r;
  };
  // 123356679 is refused while the default 1559041199281 is accepted. Status is case-sensitive, so
  // "Normal" fails. A missing peers key gives "No peers", while a peers value that is not an
  // array, or holds a non-object, gives "Error peers".
  const Case cases[] = {
      {"empty desk_version", with("desk_version", ""), "Error desk_version"},
      {"data_version 123356679", with("data_version", 123356679), "Error data_version"},
      {"no data_version", without("data_version"), "Error data_version"},
      {"data_version text", with("data_version", "1559041199281"), "Error data_version"},
      {"status Normal", with("status", "Normal"), "Error status"},
      {"no peers", without("peers"), "No peers"},
      {"peers object", with("peers", QJsonObject()), "Error peers"},
      {"peer not object", with("peers", QJsonArray{1}), "Error peers"},
  };
  for (const Case& c : cases) {
    std::vector<ProxyProfile> profiles;
    EXPECT_EQ(UserSession::MakeProxyProfiles(profiles, 12377, true, Doc(c.reply), "ss"), c.err)
        << c.name;
  }
  // The overload taking text parses it first: text that does not parse and a JSON array both give
  // a format error.
  std::vector<ProxyProfile> profiles;
  EXPECT_EQ(UserSession::MakeProxyProfiles(profiles, 12377, "not json"), "Error format");
  EXPECT_EQ(UserSession::MakeProxyProfiles(profiles, 12377, "[1]"), "Error format");
  // With false as the fourth argument, even an otherwise valid reply gives "Error format".
  EXPECT_EQ(UserSession::MakeProxyProfiles(profiles, 12377, false, Doc(Reply({})), "ss"),
            "Error format");
}

TEST_F(SyncReplyTest, PeerFieldRefusals) {
  struct Case {
    const char* key;
    QJsonValue value;
    std::string err;
  };
  // Each case spoils one field of the second peer while the first stays valid, so the error shows
  // that the whole list is refused, not just the bad peer. The base64 stamp case shows the stamp
  // is checked after decoding too.
  const Case cases[] = {
      {"ip", "", "Error ip"},
      {"ps_port", 0, "Error ps_port"},
      {"ps_port", "18331", "Error ps_port"},
      {"encryption", QJsonValue(), "Error encryption"},
      {"stamp", "", "Error stamp"},
      {"country_name", 3, "Error country_name"},
      // Values that would split or cut a core's tab-separated argument line.
      {"ip", "127.0.0.1\t-s", "Error ip"},
      {"ip", "127.0.0.1\n", "Error ip"},
      {"encryption", "aes-256-gcm\t--fast", "Error encryption"},
      {"stamp", "IzEj\r\nMiM=", "Error stamp"},
      {"stamp", QString::fromStdString(Base64Encode("#1#\t#2#")), "Error stamp"},
      {"obfs_param", "obfs=http\t-x;obfs-host=h", "Error obfs_param"},
      {"obfs_param", "obfs=http;obfs-host=h\n", "Error obfs_param"},
      {"ip", QString::fromUtf8("127.0.0.1\0-s", 12), "Error ip"},
      {"encryption", QString::fromUtf8("aes-256-gcm\0x", 13), "Error encryption"},
      {"obfs_param", QString::fromUtf8("obfs=http\0x;obfs-host=h", 24), "Error obfs_param"},
  };
  // The last three values carry an embedded NUL through an explicit length and are refused like
  // the tab and newline cases.
  for (const Case& c : cases) {
    QJsonObject bad = Peer("127.0.0.9");
    bad[c.key] = c.value;
    std::vector<ProxyProfile> profiles;
    EXPECT_EQ(
        UserSession::MakeProxyProfiles(profiles, 12377, true, Doc(Reply({Peer(), bad})), "ss"),
        c.err)
        << c.key;
    // DoSync drops the valid first peer as well.
    session_.dataVersion_ = 0;
    // dataVersion_ is reset to 0 before each call and must stay 0. A refused reply therefore does
    // not advance the held version, even though its 1559041199281 is newer.
    EXPECT_EQ(session_.DoSync(12377, Doc(Reply({Peer(), bad}))), c.err) << c.key;
    EXPECT_TRUE(session_.GetProxyProfiles().empty());
    EXPECT_EQ(session_.dataVersion_, 0);
  }
}

TEST_F(SyncReplyTest, TrojanRefusals) {
  struct Case {
    const char* key;
    QJsonValue value;
    std::string err;
  };
  // Each case spoils one trojan field under protocol "trojan". Number fields reject text and 0,
  // boolean fields reject text, null and numbers, and string fields reject empty text and numbers.
  const Case cases[] = {
      {"trojan_port", 0, "Error trojan_port"},
      {"trojan_workload", "1", "Error trojan_workload"},
      {"trojan_encryption_enabled", "false", "Error trojan_encryption_enabled"},
      {"trojan_websocket_enabled", QJsonValue(), "Error trojan_websocket_enabled"},
      {"trojan_mux_enabled", 1, "Error trojan_mux_enabled"},
      {"trojan_scheme", "", "Error trojan_scheme"},
      {"trojan_domain", 5, "Error trojan_domain"},
      {"trojan_password", "", "Error trojan_password"},
  };
  for (const Case& c : cases) {
    QJsonObject trojan = Trojan();
    trojan[c.key] = c.value;
    QJsonObject peer = Peer();
    peer["trojan"] = trojan;
    std::vector<ProxyProfile> profiles;
    EXPECT_EQ(UserSession::MakeProxyProfiles(profiles, 1, true, Doc(Reply({peer})), "trojan"),
              c.err)
        << c.key;
  }
  QJsonObject arrayTrojan = Peer();
  arrayTrojan["trojan"] = QJsonArray{};
  std::vector<ProxyProfile> profiles;
  // Even under "ss", a trojan value that is present but not an object refuses the reply.
  EXPECT_EQ(UserSession::MakeProxyProfiles(profiles, 1, true, Doc(Reply({arrayTrojan})), "ss"),
            "Error trojan: not a object");
  // Protocol "trojan" requires a trojan block. Under "ss" the same peer passes, and its three
  // parameter maps stay empty.
  EXPECT_EQ(UserSession::MakeProxyProfiles(profiles, 1, true, Doc(Reply({Peer()})), "trojan"),
            "Error no trojan data!");
  EXPECT_EQ(UserSession::MakeProxyProfiles(profiles, 1, true, Doc(Reply({Peer()})), "ss"), "");
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_TRUE(profiles[0].str_params.empty());
  EXPECT_TRUE(profiles[0].int_params.empty());
  EXPECT_TRUE(profiles[0].bool_params.empty());
}

TEST_F(SyncReplyTest, PeersBecomeProfilesInReplyOrder) {
  QJsonObject first = Peer("127.0.0.1", 18331);
  first["obfs_param"] = "obfs=http;obfs-host=cdn.test";
  QJsonObject trojan = Trojan();
  // 2.5 for trojan_workload passes the check but ends up as 0 in int_params.
  trojan["trojan_workload"] = 2.5;
  first["trojan"] = trojan;
  QJsonObject second = Peer("127.0.0.2", 18332);
  second["trojan"] = Trojan();
  std::vector<ProxyProfile> profiles;
  ASSERT_EQ(
      UserSession::MakeProxyProfiles(profiles, 12377, true, Doc(Reply({first, second})), "trojan"),
      "");
  ASSERT_EQ(profiles.size(), 2u);
  const ProxyProfile& p = profiles[0];
  EXPECT_EQ(p.ip, "127.0.0.1");
  EXPECT_EQ(p.ps_port, 18331);
  EXPECT_EQ(p.encryption, "chacha20-ietf-poly1305");
  EXPECT_EQ(p.stamp, "IzEjMiM=");
  EXPECT_EQ(p.country_name, "Japan");
  EXPECT_EQ(p.socks_port, 12377);
  // proxy_mode is global, and http_port, obfs_port and tunnel_exe_path stay zero or empty after
  // parsing.
  EXPECT_EQ(p.proxy_mode, kProxyModeGlobal);
  EXPECT_EQ(p.obfs, "http");
  EXPECT_EQ(p.obfs_host, "cdn.test");
  EXPECT_EQ(p.http_port, 0);
  EXPECT_EQ(p.obfs_port, 0);
  EXPECT_EQ(p.tunnel_exe_path, "");
  EXPECT_EQ(p.int_params,
            (std::map<std::string, int>{{"trojan_port", 18443}, {"trojan_workload", 0}}));
  EXPECT_EQ(p.bool_params, (std::map<std::string, bool>{{"trojan_encryption_enabled", false},
                                                        {"trojan_websocket_enabled", true},
                                                        {"trojan_mux_enabled", false}}));
  // str_params gets seven keys. trojan_encryption_method, trojan_encryption_password and
  // trojan_websocket_host, which Trojan() does not set, come out as empty strings.
  EXPECT_EQ(p.str_params, (std::map<std::string, std::string>{{"trojan_encryption_method", ""},
                                                              {"trojan_encryption_password", ""},
                                                              {"trojan_websocket_path", "/ws"},
                                                              {"trojan_websocket_host", ""},
                                                              {"trojan_scheme", "trojan"},
                                                              {"trojan_domain", "127.0.0.1"},
                                                              {"trojan_password", "pw"}}));
  EXPECT_EQ(profiles[1].ip, "127.0.0.2");
  // The second peer has no obfs_param, so obfs stays empty.
  EXPECT_EQ(profiles[1].obfs, "");
}

TEST_F(SyncReplyTest, DataVersionDecidesWhetherListIsReplaced) {
  // The held version starts at 0: a first reply with version 0 keeps the empty list.
  EXPECT_EQ(session_.DoSync(12377, Doc(Reply({Peer()}, 0))), "");
  EXPECT_TRUE(session_.GetProxyProfiles().empty());
  EXPECT_FALSE(session_.nodesChanged_);

  // A version newer than the held 0 replaces the list and sets nodesChanged_.
  EXPECT_EQ(session_.DoSync(12377, Doc(Reply({Peer("127.0.0.1")}, 1559041199281.0))), "");
  EXPECT_TRUE(session_.nodesChanged_);
  // The held value equals the integer 1559041199281 exactly, so this double converts without loss.
  EXPECT_EQ(session_.dataVersion_, 1559041199281);
  ASSERT_EQ(session_.GetProxyProfiles().size(), 1u);

  // Same version, other peers: the held list stays.
  EXPECT_EQ(session_.DoSync(12377, Doc(Reply({Peer("127.0.0.7"), Peer()}, 1559041199281.0))), "");
  EXPECT_FALSE(session_.nodesChanged_);
  ASSERT_EQ(session_.GetProxyProfiles().size(), 1u);
  EXPECT_EQ(session_.GetProxyProfiles()[0].ip, "127.0.0.1");

  // Logging out and in again keeps the list while the version is the same.
  session_.Logout();
  // Logging in again does not reset dataVersion_: the empty reply below carries the same version
  // and leaves the one held profile in place.
  session_.Login(UserProfiles("u", "p"), false);
  EXPECT_EQ(session_.DoSync(12377, Doc(Reply({}, 1559041199281.0))), "");
  EXPECT_EQ(session_.GetProxyProfiles().size(), 1u);

  // An empty list with a new version empties the held one.
  EXPECT_EQ(session_.DoSync(12377, Doc(Reply({}, 1559041199282.0))), "");
  EXPECT_TRUE(session_.nodesChanged_);
  EXPECT_TRUE(session_.GetProxyProfiles().empty());
}

TEST_F(SyncReplyTest, StatusMovesState) {
  // "expired" while connected moves to kSessionExpired and sets stateChanged_. "normal" then
  // returns to connected without setting stateChanged_.
  EXPECT_EQ(session_.DoSync(1, Doc(Reply({}, 1, "expired"))), "");
  EXPECT_EQ(session_.state_, kSessionExpired);
  EXPECT_TRUE(session_.stateChanged_);
  EXPECT_EQ(session_.DoSync(1, Doc(Reply({}, 1, "normal"))), "");
  EXPECT_EQ(session_.state_, kSessionConnected);
  EXPECT_FALSE(session_.stateChanged_);
  EXPECT_TRUE(session_.nodesChanged_);
  // From disconnected, "expired" is ignored: the state stays and no change is flagged.
  session_.state_ = kSessionDisconnected;
  EXPECT_EQ(session_.DoSync(1, Doc(Reply({}, 1, "expired"))), "");
  EXPECT_EQ(session_.state_, kSessionDisconnected);
  EXPECT_FALSE(session_.stateChanged_);
}

TEST_F(SyncReplyTest, ForcedUpgradeOnlyWithTextTrueAndNewerVersion) {
  struct Case {
    QJsonValue force;
    const char* version;
    bool disconnected;
  };
  // Only the string "true" together with a desk_version newer than 1.8.0-29 disconnects. A JSON
  // true, "TRUE", or an equal version leaves the session connected.
  const Case cases[] = {{"true", "1.9.0-1", true},
                        {true, "1.9.0-1", false},
                        {"TRUE", "1.9.0-1", false},
                        {"true", "1.8.0-29", false}};
  for (const Case& c : cases) {
    session_.state_ = kSessionConnected;
    QJsonObject reply = Reply({}, 1);
    reply["force_upgrade"] = c.force;
    reply["desk_version"] = c.version;
    reply["upgrade_url"] = "https://dl.tavrin.test/download/mac/new.dmg";
    reply["upgrade_content"] = "notes";
    reply["expire_time"] = "12-31-2027";
    EXPECT_EQ(session_.DoSync(1, Doc(reply)), "");
    EXPECT_EQ(session_.state_, c.disconnected ? kSessionDisconnected : kSessionConnected);
    EXPECT_EQ(session_.stateChanged_, c.disconnected);
    EXPECT_EQ(session_.deskVersion_, c.version);
    EXPECT_EQ(session_.upgradeUrl_, "https://dl.tavrin.test/download/mac/new.dmg");
    EXPECT_EQ(session_.upgradeContent_, "notes");
    EXPECT_EQ(session_.expireTime_, "12-31-2027");
    // The backup URL is derived from upgrade_url: .../download/mac/new.dmg gives .../download/.
    EXPECT_EQ(session_.GetBackupWebsiteURL(), "https://dl.tavrin.test/download/");
  }
}

TEST_F(SyncReplyTest, KickOutLogsOutAndKeepsEverythingElse) {
  ASSERT_EQ(session_.DoSync(1, Doc(Reply({Peer()}, 5))), "");
  session_.deskVersion_ = "1.8.0-29";
  // Code 501 returns msg as the error, or an empty string when msg is missing. It logs the session
  // out but keeps the profiles, dataVersion_ and deskVersion_.
  for (const QJsonObject& reply : {QJsonObject{{"code", 501}, {"msg", "You've been kicked out!"}},
                                   QJsonObject{{"code", 501}}}) {
    session_.state_ = kSessionConnected;
    const std::string msg = reply.value("msg").toString().toStdString();
    EXPECT_EQ(session_.DoSync(1, Doc(reply)), msg);
    EXPECT_EQ(session_.lastMessage_, msg);
    EXPECT_EQ(session_.state_, kSessionLogout);
    EXPECT_TRUE(session_.stateChanged_);
    EXPECT_FALSE(session_.nodesChanged_);
    EXPECT_EQ(session_.dataVersion_, 5);
    EXPECT_EQ(session_.GetProxyProfiles().size(), 1u);
    EXPECT_EQ(session_.deskVersion_, "1.8.0-29");
  }
}

TEST_F(SyncReplyTest, RefusedReplyChangesNothing) {
  ASSERT_EQ(session_.DoSync(1, Doc(Reply({Peer()}, 5))), "");
  const std::string expire = session_.expireTime_;
  // The empty desk_version refuses the reply before any of its expired status, version 6 or
  // expire_time is applied.
  QJsonObject bad = Reply({Peer()}, 6, "expired");
  bad["desk_version"] = "";
  bad["expire_time"] = "01-01-2020";
  EXPECT_EQ(session_.DoSync(1, Doc(bad)), "Error desk_version");
  EXPECT_EQ(session_.state_, kSessionConnected);
  EXPECT_EQ(session_.dataVersion_, 5);
  EXPECT_EQ(session_.expireTime_, expire);
  EXPECT_FALSE(session_.stateChanged_);
  EXPECT_FALSE(session_.nodesChanged_);
}

TEST_F(SyncReplyTest, ObfsParameterParsing) {
  struct Case {
    const char* param;
    const char* obfs;
    const char* host;
  };
  // The last "obfs=" value wins, "obfs=a=obfs-host=b" gives obfs a and host b, and inputs that
  // carry no value leave the "-" defaults untouched.
  for (const Case& c :
       {Case{"obfs=tls;obfs-host=h1", "tls", "h1"}, Case{"obfs=tls", "tls", "-"},
        Case{"obfs", "-", "-"}, Case{"obfs=", "-", "-"}, Case{"obfs=a=obfs-host=b", "a", "b"},
        Case{"x=obfs", "-", "-"}, Case{"obfs=a;obfs=b", "b", "-"}, Case{"", "-", "-"}}) {
    // Set to "-" beforehand to reveal which outputs ParseObfsParam leaves unwritten.
    std::string obfs = "-";
    std::string host = "-";
    UserSession::ParseObfsParam(c.param, obfs, host);
    EXPECT_EQ(obfs, c.obfs) << c.param;
    EXPECT_EQ(host, c.host) << c.param;
  }
}

TEST_F(SyncReplyTest, SplitWorksLikeGetline) {
  using V = std::vector<std::string>;
  // Like std::getline, a trailing separator adds no empty item, empty items inside the text are
  // kept, and an empty string gives no items at all.
  EXPECT_EQ(UserSession::Split("a;;b;", ';'), (V{"a", "", "b"}));
  EXPECT_EQ(UserSession::Split("", ';'), V{});
  EXPECT_EQ(UserSession::Split(";a", ';'), (V{"", "a"}));
}

}  // namespace
}  // namespace tavrinvpn

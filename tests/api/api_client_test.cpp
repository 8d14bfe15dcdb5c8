/*
 * Runs the API client against a local test service over TLS. Requests go through
 * NetworkManagerWrapper, replies are applied to a UserSession the way the login dialog and the
 * periodic sync do, and the service's request log is inspected afterwards. The service starts once
 * per suite with a node description written to a temporary directory. Faults set per path, or for
 * every path with "*", change its replies; SetUp clears them, so each test starts from normal
 * replies. Every test gets new checkers, a new wrapper and a new session, though the static local
 * device carries over.
 */
#include "api_requests.h"
#include "network_manager_wrapper.h"
#include "olm_util.h"
#include "server_checker_node.h"
#include "server_checker_web.h"
#include "user_session.h"

#include "api_test_env.h"
#include "base64.h"
#include "config.h"
#include "peak_memory.h"
#include "scramble.h"
#include "standin_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace tavrinvpn {
namespace {

const char kEmail[] = "user1@tavrin.test";
const char kPassword[] = "583016";
// Written into node.json; the first test recovers it from each profile's stamp.
const char kNodePassword[] = "node-Zq7!pass w0rd";

// Records one callback. calls counts invocations, so a missing or repeated callback shows up.
struct ApiResult {
  int calls = 0;
  std::string err;
  int code = 0;
  std::string api;
  QJsonDocument doc;
};

// Lists JSON keys in the order they appear in the raw body, nested ones included; a parsed
// QJsonObject keeps its keys sorted and would lose that order. Only a key directly after "{" or
// "," matches. Example: {"a":1,"b":{"c":2}} gives a, b, c.
std::vector<std::string> KeysInOrder(const QString& body) {
  std::vector<std::string> keys;
  QRegularExpression key("[{,]\"(\\w+)\":");
  for (auto it = key.globalMatch(body); it.hasNext();) {
    keys.push_back(it.next().captured(1).toStdString());
  }
  return keys;
}

class ApiClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ApiTestEnv::Get().init_error, "");
    node_dir_ = new QTemporaryDir();
    QFile node(node_dir_->filePath("node.json"));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    // The address, ports, cipher and passwords given here are the values the sync checks below
    // expect in the profiles.
    node.write(QJsonDocument(QJsonObject{{"ip", "127.0.0.1"},
                                         {"method", "chacha20-ietf-poly1305"},
                                         {"password", kNodePassword},
                                         {"ss_port", 40001},
                                         {"obfs_port", 40002},
                                         {"obfs", "http"},
                                         {"obfs_host", "cdn.tavrin-node.test"},
                                         {"trojan_port", 40003},
                                         {"trojan_password", "trojan-Pw\"1"},
                                         {"trojan_domain", "127.0.0.1"}})
                   .toJson());
    node.close();
    service_ = new StandinService({"--node", node_dir_->filePath("node.json")});
    ASSERT_TRUE(service_->Ready()) << service_->Log().toStdString();
  }
  static void TearDownTestSuite() {
    if (service_ != nullptr) {
      EXPECT_TRUE(service_->Stop());
    }
    delete service_;
    delete node_dir_;
    service_ = nullptr;
  }

  // The callback copies each call's arguments into result_, and the session is new for every test.
  void SetUp() override {
    ASSERT_NE(service_, nullptr);
    service_->ClearFaults();
    node_ =
        std::make_shared<ServerCheckerNode>(&parent_, Config::config_base_.default_node_servers);
    node_->Init();
    web_ = std::make_shared<ServerCheckerWeb>(&parent_, Config::config_base_.default_web_servers,
                                              node_);
    web_->Init();
    wrapper_ = NetworkManagerWrapper::GetNetworkManangerWrapper(
        &parent_, web_,
        [this](const std::string& err, int code, const std::string& api, const QJsonDocument& doc) {
          ++result_.calls;
          result_.err = err;
          result_.code = code;
          result_.api = api;
          result_.doc = doc;
        });
    session_ = std::make_shared<UserSession>(Config::GetOsUtil());
  }

  // Released in reverse order of creation; the session and parent_ go with the fixture.
  void TearDown() override {
    wrapper_.reset();
    web_.reset();
    node_.reset();
  }

  // result_ is reset first, so an earlier request's fields can't pass for this one. Exactly one
  // callback must have arrived by the time DoRequest returns.
  ApiResult Request(const std::string& path, const std::string& body) {
    result_ = ApiResult();
    wrapper_->DoRequest(path, body);
    EXPECT_EQ(result_.calls, 1) << path;
    return result_;
  }

  ApiResult Login(const std::string& email, const std::string& password) {
    return Request("/open/pc/login", MakePostJsonLogin(session_->GetLocalDevice(), email, password,
                                                       Config::config_base_.desk_version));
  }

  // What the login dialog does with a successful reply; the first failing step's text.
  std::string ApplyLogin(const QJsonDocument& doc, const std::string& email) {
    // Stops at the first error, so Login runs only when devices, countries and status all passed;
    // otherwise the state stays kSessionLogout.
    session_->SetIsPaidNetwork(doc);
    session_->SetEnableMsAppStore(doc);
    std::string err = session_->MakeDevices(doc);
    if (err.empty()) {
      err = session_->MakeCountries(doc);
    }
    std::string status;
    if (err.empty()) {
      err = UserSession::CheckStatus(doc.object(), status);
    }
    if (!err.empty()) {
      return err;
    }
    session_->Login(UserProfiles(email, kPassword), status == "expired");
    // std::map orders its keys, so the lowest id is taken, e.g. PHONE-0 before PHONE-1.
    // MakeDevices refused an empty list, so begin() points at an entry.
    session_->phoneDeviceId_ = session_->accountDevices_.begin()->first;
    session_->SetProtocol(doc.object());
    return "";
  }

  // The continent and local country stay fixed; only the target country varies.
  ApiResult Sync(const std::string& email, const std::string& country = "JP") {
    const BindDevice device = session_->GetLocalDevice();
    return Request("/open/pc/sync-nodes",
                   MakePostJsonSync(session_->protocol_, device.device_os, device.device_id,
                                    session_->phoneDeviceId_, email,
                                    Config::config_base_.desk_version, country, "EU", "DE"));
  }

  // The periodic sync's rule: only a clean reply or the service's logout reaches the session.
  std::string ApplySync(const ApiResult& result) {
    if (!NeedGoOnDoingSync(result.code, result.err)) {
      return result.err;
    }
    return session_->DoSync(Config::config_base_.socks_port, result.doc);
  }

  void LoginAs(const std::string& email) {
    const ApiResult login = Login(email, kPassword);
    ASSERT_EQ(login.err, "");
    ASSERT_EQ(ApplyLogin(login.doc, email), "");
  }

  static StandinService* service_;
  static QTemporaryDir* node_dir_;
  QObject parent_;
  std::shared_ptr<ServerCheckerNode> node_;
  std::shared_ptr<ServerCheckerWeb> web_;
  std::shared_ptr<NetworkManagerWrapper> wrapper_;
  std::shared_ptr<UserSession> session_;
  ApiResult result_;
};

StandinService* ApiClientTest::service_ = nullptr;
QTemporaryDir* ApiClientTest::node_dir_ = nullptr;

TEST_F(ApiClientTest, LoginSyncAndLogoutFillTheSession) {
  // Earlier tests' requests stay in the service's log, so only entries after this count are
  // checked.
  const std::size_t before = service_->Requests().size();
  const BindDevice device = session_->GetLocalDevice();
  ASSERT_FALSE(device.device_id.empty());
  // The os code is text in BindDevice and goes out as the number 4, as checked at the end.
  ASSERT_EQ(device.device_os, "4");

  const ApiResult login = Login(kEmail, kPassword);
  EXPECT_EQ(login.err, "");
  EXPECT_EQ(login.code, 200);
  EXPECT_EQ(login.api, "/open/pc/login");
  ASSERT_EQ(ApplyLogin(login.doc, kEmail), "");
  EXPECT_TRUE(session_->isPaidNetwork_);
  EXPECT_FALSE(session_->enableMsAppStore_);
  EXPECT_EQ(session_->state_, kSessionConnected);
  EXPECT_EQ(session_->userProfiles_.username, kEmail);
  ASSERT_EQ(session_->accountDevices_.size(), 2u);
  EXPECT_EQ(session_->accountDevices_.at("PHONE-1").device_name, "Ana's phone");
  EXPECT_EQ(session_->accountDevices_.at("PHONE-1").device_os, "2");
  EXPECT_EQ(session_->phoneDeviceId_, "PHONE-0");
  ASSERT_EQ(session_->countries_.size(), 3u);
  EXPECT_EQ(session_->countries_[0].countryCode, "JP");
  EXPECT_EQ(session_->countries_[1].countryName, "United States");
  EXPECT_EQ(session_->countries_[2].id, "3");
  EXPECT_EQ(session_->countries_[2].fnetStatus, -1);
  EXPECT_EQ(session_->protocol_, "ss");

  const ApiResult sync = Sync(kEmail);
  ASSERT_EQ(sync.err, "");
  EXPECT_EQ(sync.api, "/open/pc/sync-nodes");
  ASSERT_EQ(ApplySync(sync), "");
  EXPECT_EQ(session_->state_, kSessionConnected);
  // The first sync replaces the list because dataVersion_ starts at 0; the state doesn't change.
  EXPECT_TRUE(session_->nodesChanged_);
  EXPECT_FALSE(session_->stateChanged_);
  EXPECT_EQ(session_->dataVersion_, 1559041199281);
  EXPECT_EQ(session_->expireTime_, "12-31-2027");
  EXPECT_EQ(session_->deskVersion_, "1.8.0-29");
  EXPECT_FALSE(session_->forceUpgrade_);
  EXPECT_FALSE(session_->NeedUpgrade());
  EXPECT_EQ(session_->upgradeContent_, "Faster connections.");
  // The backup site is the folder above the installer's folder, and its bare host is saved for the
  // mobile app link.
  EXPECT_EQ(session_->GetBackupWebsiteURL(), "https://localhost:9443/download/");
  EXPECT_EQ(Config::config_file_->GetMobileAppURL(), "localhost");
  const std::vector<ProxyProfile> profiles = session_->GetProxyProfiles();
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].ip, "127.0.0.1");
  EXPECT_EQ(profiles[0].ps_port, 40002);
  EXPECT_EQ(profiles[0].obfs, "http");
  EXPECT_EQ(profiles[0].obfs_host, "cdn.tavrin-node.test");
  EXPECT_EQ(profiles[1].ps_port, 40001);
  EXPECT_EQ(profiles[1].obfs, "");
  for (const ProxyProfile& profile : profiles) {
    EXPECT_EQ(profile.encryption, "chacha20-ietf-poly1305");
    EXPECT_EQ(profile.country_name, "Japan");
    EXPECT_EQ(profile.socks_port, 12377);
    EXPECT_EQ(profile.proxy_mode, kProxyModeGlobal);
    // Trojan data is parsed for every peer even under the ss protocol, including the quote inside
    // the password.
    EXPECT_EQ(profile.int_params.at("trojan_port"), 40003);
    EXPECT_EQ(profile.str_params.at("trojan_password"), "trojan-Pw\"1");
    // The tunnel core gets the decoded stamp and recovers the node's key from it.
    const std::string gfcText = Base64Decode(profile.stamp);
    char key[1024] = {};
    StrUnObscure(gfcText.c_str(), key);
    EXPECT_EQ(std::string(key), kNodePassword);
  }

  const ApiResult logout =
      Request("/open/pc/logout", MakePostJsonLogout(session_->GetLocalDevice().device_id));
  EXPECT_EQ(logout.err, "");
  EXPECT_EQ(logout.api, "/open/pc/logout");
  // Logout clears the credentials and the state but not the node list.
  session_->Logout();
  EXPECT_EQ(session_->state_, kSessionLogout);
  EXPECT_EQ(session_->GetProxyProfiles().size(), 2u);

  // What reached the service: one fresh key pair per request, JSON bodies with their keys in
  // order, all at the API server that the checker picked.
  const std::vector<QJsonObject> requests = service_->Requests();
  // Exactly three new requests, in the order login, sync, logout.
  ASSERT_EQ(requests.size(), before + 3);
  const std::vector<std::vector<std::string>> expectedKeys = {
      {"device_id", "device_name", "device_os", "desk_version", "email", "password"},
      {"protocol", "device_id_phone", "device_id_desk", "device_os_desk", "desk_version", "email",
       "target_country_code", "local_continent_code", "local_country_code"},
      {"deviceId"}};
  const char* paths[] = {"/open/pc/login", "/open/pc/sync-nodes", "/open/pc/logout"};
  QSet<QString> keys;
  for (std::size_t i = 0; i < 3; ++i) {
    const QJsonObject& request = requests[before + i];
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_EQ(request.value("path").toString(), paths[i]);
    EXPECT_EQ(request.value("content_type").toString(), "application/json");
    // Each request reached the host the web checker chose, on port 9443.
    EXPECT_EQ("https://" + request.value("host").toString().toStdString() + ":9443",
              web_->GetServerAddress());
    EXPECT_EQ(request.value("bik").toString().size(), 43);
    EXPECT_EQ(request.value("botk").toString().size(), 43);
    keys.insert(request.value("bik").toString());
    EXPECT_EQ(KeysInOrder(request.value("body").toString()), expectedKeys[i]) << paths[i];
  }
  // Three distinct bik values, one per request.
  EXPECT_EQ(keys.size(), 3);
  const QJsonObject loginBody =
      QJsonDocument::fromJson(requests[before].value("body").toString().toUtf8()).object();
  EXPECT_EQ(loginBody.value("device_os"), QJsonValue(4));
  EXPECT_EQ(loginBody.value("device_id").toString().toStdString(), device.device_id);
  EXPECT_EQ(loginBody.value("password").toString(), kPassword);
  const QJsonObject syncBody =
      QJsonDocument::fromJson(requests[before + 1].value("body").toString().toUtf8()).object();
  EXPECT_EQ(syncBody.value("device_id_phone").toString(), "PHONE-0");
  EXPECT_EQ(syncBody.value("local_country_code").toString(), "DE");
  // Compared as raw text, including the space after the colon.
  EXPECT_EQ(requests[before + 2].value("body").toString().toStdString(),
            "{\"deviceId\": \"" + device.device_id + "\"}");
}

TEST_F(ApiClientTest, TrojanAccountGetsTrojanPeersProbedAtTrojanPort) {
  // This account's login reply names trojan as the default protocol, so every peer must carry
  // trojan data.
  LoginAs("trojan@tavrin.test");
  EXPECT_EQ(session_->protocol_, "trojan");
  ASSERT_EQ(ApplySync(Sync("trojan@tavrin.test")), "");
  const std::vector<ProxyProfile> profiles = session_->GetProxyProfiles();
  ASSERT_EQ(profiles.size(), 2u);
  // ps_port equals the node's trojan_port here, where the ss account's peers used ss_port and
  // obfs_port.
  EXPECT_EQ(profiles[0].ps_port, 40003);
  EXPECT_EQ(profiles[0].str_params.at("trojan_domain"), "127.0.0.1");
  EXPECT_EQ(profiles[0].str_params.at("trojan_scheme"), "trojan");
  EXPECT_FALSE(profiles[0].bool_params.at("trojan_mux_enabled"));
}

TEST_F(ApiClientTest, LoginFailuresGiveServiceTexts) {
  struct Case {
    const char* email;
    const char* password;
    const char* err;
    int code;
  };
  // Service errors arrive with their own text and code, an empty api and a reply document that is
  // still an object.
  for (const Case& c : {Case{kEmail, "wrong", "Error password", 900},
                        Case{"nobody@tavrin.test", kPassword, "User unexists", 901}}) {
    const ApiResult login = Login(c.email, c.password);
    EXPECT_EQ(login.err, c.err);
    EXPECT_EQ(login.code, c.code);
    EXPECT_EQ(login.api, "");
    EXPECT_TRUE(login.doc.isObject());
  }
  // Selected by the control file as well, whatever the credentials.
  service_->SetFault("/open/pc/login", "wrong-password");
  EXPECT_EQ(Login(kEmail, kPassword).err, "Error password");
  service_->SetFault("*", "unknown-user");
  EXPECT_EQ(Login(kEmail, kPassword).code, 901);
  // ApplyLogin never ran, so the session is still logged out.
  EXPECT_EQ(session_->state_, kSessionLogout);
}

TEST_F(ApiClientTest, FaultsCanBeSetByControlRequest) {
  // Posts a fault set straight to the service's control path, not through the server checker, and
  // returns the service's answer, which echoes the set in force.
  auto post = [](const std::string& faults) {
    NetworkManager manager(nullptr);
    QNetworkRequest request(QUrl("https://127.0.0.4:9443/standin/faults"));
    // The client's own configuration, which trusts the stand-in's certificate.
    request.setSslConfiguration(Config::config_base_.ssl_config);
    return manager.DoGet(request, faults)->readAll().toStdString();
  };
  // Cleared again even when an expectation below fails.
  std::shared_ptr<void> clear(nullptr, [&post](void*) { post("{}"); });
  EXPECT_EQ(post(R"({"/open/pc/login":"unknown-user"})"), R"({"/open/pc/login":"unknown-user"})");
  EXPECT_EQ(Login(kEmail, kPassword).err, "User unexists");
  // An empty object clears every fault, so the next login succeeds.
  EXPECT_EQ(post("{}"), "{}");
  EXPECT_EQ(Login(kEmail, kPassword).err, "");
}

TEST_F(ApiClientTest, LoginWithoutPhonesIsRefusedByTheSession) {
  // The service accepts the login; the refusal comes from MakeDevices on the empty device list.
  const ApiResult login = Login("nophone@tavrin.test", kPassword);
  ASSERT_EQ(login.err, "");
  EXPECT_EQ(ApplyLogin(login.doc, "nophone@tavrin.test"),
            "Please log in from your phones first,\nthen connect from your computers.");
  EXPECT_EQ(session_->state_, kSessionLogout);
}

TEST_F(ApiClientTest, ExpiredMembership) {
  LoginAs("expired@tavrin.test");
  EXPECT_EQ(session_->state_, kSessionExpired);
  // The sync still reports expired, so no branch in DoSync fires and no state change is flagged.
  ASSERT_EQ(ApplySync(Sync("expired@tavrin.test")), "");
  EXPECT_EQ(session_->state_, kSessionExpired);
  EXPECT_FALSE(session_->stateChanged_);

  // A connected account whose membership runs out during a sync.
  LoginAs(kEmail);
  service_->SetFault("/open/pc/sync-nodes", "expired");
  ASSERT_EQ(ApplySync(Sync(kEmail)), "");
  EXPECT_EQ(session_->state_, kSessionExpired);
  EXPECT_TRUE(session_->stateChanged_);
  service_->ClearFaults();
  // Back to normal: the state returns to connected, and the nodes are flagged rather than the
  // state.
  ASSERT_EQ(ApplySync(Sync(kEmail)), "");
  EXPECT_EQ(session_->state_, kSessionConnected);
  EXPECT_TRUE(session_->nodesChanged_);
}

TEST_F(ApiClientTest, KickOutLogsOutAndKeepsNodes) {
  LoginAs(kEmail);
  ASSERT_EQ(ApplySync(Sync(kEmail)), "");
  const std::string kicked = "You've been kicked out! Please login again, thanks very much.";
  for (int round = 0; round < 2; ++round) {
    // Reset each round, because the previous kick-out left the session logged out.
    session_->state_ = kSessionConnected;
    // By account data on the first round, by the control file on the second.
    if (round == 1) service_->SetFault("/open/pc/sync-nodes", "kick-out");
    const ApiResult sync = Sync(round == 0 ? "kicked@tavrin.test" : kEmail);
    EXPECT_EQ(sync.err, kicked);
    EXPECT_EQ(sync.code, 501);
    // The service's message passes NeedGoOnDoingSync and becomes DoSync's return value.
    EXPECT_EQ(ApplySync(sync), kicked);
    EXPECT_EQ(session_->state_, kSessionLogout);
    EXPECT_TRUE(session_->stateChanged_);
    EXPECT_EQ(session_->lastMessage_, kicked);
    // A kick-out keeps the last node list.
    EXPECT_EQ(session_->GetProxyProfiles().size(), 2u);
  }
}

TEST_F(ApiClientTest, ForcedUpgradeDisconnects) {
  LoginAs("upgrade@tavrin.test");
  // The reply names desk version 1.9.0-1 with force_upgrade set; NeedUpgrade holds, so the session
  // disconnects.
  ASSERT_EQ(ApplySync(Sync("upgrade@tavrin.test")), "");
  EXPECT_EQ(session_->state_, kSessionDisconnected);
  EXPECT_TRUE(session_->stateChanged_);
  EXPECT_TRUE(session_->forceUpgrade_);
  EXPECT_TRUE(session_->NeedUpgrade());
  EXPECT_EQ(session_->deskVersion_, "1.9.0-1");
  EXPECT_EQ(session_->upgradeUrl_, "https://localhost:9443/download/mac/TavrinVPN-1.9.dmg");
  EXPECT_EQ(session_->upgradeContent_, "Required security update.");

  LoginAs(kEmail);
  // The same result, reached through the fault on a normal account.
  service_->SetFault("/open/pc/sync-nodes", "force-upgrade");
  ASSERT_EQ(ApplySync(Sync(kEmail)), "");
  EXPECT_EQ(session_->state_, kSessionDisconnected);
  EXPECT_TRUE(session_->stateChanged_);
}

TEST_F(ApiClientTest, EmptyNodeListEmptiesTheSession) {
  LoginAs("nonodes@tavrin.test");
  const ApiResult sync = Sync("nonodes@tavrin.test", "CA");
  ASSERT_EQ(sync.err, "");
  // An empty peers array is valid: the sync succeeds and the session's list becomes empty.
  ASSERT_EQ(ApplySync(sync), "");
  EXPECT_TRUE(session_->GetProxyProfiles().empty());
  EXPECT_TRUE(session_->nodesChanged_);
  EXPECT_EQ(session_->state_, kSessionConnected);

  // A new session starts at data version 0, so the empty-peers reply is adopted on its first sync;
  // the old session stays alive in other.
  auto other = std::make_shared<UserSession>(Config::GetOsUtil());
  session_.swap(other);
  LoginAs(kEmail);
  service_->SetFault("/open/pc/sync-nodes", "empty-peers");
  ASSERT_EQ(ApplySync(Sync(kEmail)), "");
  EXPECT_TRUE(session_->GetProxyProfiles().empty());
  EXPECT_EQ(session_->dataVersion_, 1559041199281);
}

TEST_F(ApiClientTest, UnreadableRepliesAreFormatErrorsAndChangeNothing) {
  LoginAs(kEmail);
  ASSERT_EQ(ApplySync(Sync(kEmail)), "");
  struct Case {
    const char* fault;
    bool keyStaysWaiting;
  };
  // In every case, an unreadable reply leaves one more entry in OlmUtil::olmUtilMap_ than before
  // the request.
  for (const Case& c : {Case{"foreign-keys", true}, Case{"garbage", true}, Case{"no-bik", true}}) {
    // A kick-out just before must not leave its code behind.
    service_->SetFault("/open/pc/sync-nodes", "kick-out");
    ASSERT_EQ(Sync(kEmail).code, 501);
    session_->state_ = kSessionConnected;
    service_->SetFault("/open/pc/sync-nodes", c.fault);
    const std::size_t waiting = OlmUtil::olmUtilMap_.size();
    const ApiResult sync = Sync(kEmail);
    // A reply that can't be opened gives a format error with the no-envelope code, no api and a
    // null document.
    EXPECT_EQ(sync.err, "Response error: format") << c.fault;
    EXPECT_EQ(sync.code, NetworkManagerWrapper::kCodeNoEnvelope) << c.fault;
    EXPECT_EQ(sync.api, "");
    EXPECT_TRUE(sync.doc.isNull());
    EXPECT_EQ(OlmUtil::olmUtilMap_.size(), waiting + (c.keyStaysWaiting ? 1 : 0)) << c.fault;
    // ApplySync hands the error back, and the session keeps its state and nodes.
    EXPECT_EQ(ApplySync(sync), "Response error: format");
    EXPECT_EQ(session_->state_, kSessionConnected);
    EXPECT_EQ(session_->GetProxyProfiles().size(), 2u);
  }
}

TEST_F(ApiClientTest, OversizedReplyIsRefusedAsNetworkErrorWithoutBeingHeld) {
  LoginAs(kEmail);
  ASSERT_EQ(ApplySync(Sync(kEmail)), "");
  // The stand-in streams 64 MiB without announcing a length; the client stops at 4 MiB.
  service_->SetFault("/open/pc/sync-nodes", "oversized");
  // Memory is measured from here, so the growth during the request shows whether the body was
  // held.
  const PeakMemory memory;
  const ApiResult sync = Sync(kEmail);
  // Growth must stay below 16 MiB, far less than the streamed body.
  EXPECT_LT(memory.GrowthKiB(), 16 * 1024) << "peak above " << memory.StartKiB() << " KiB";
  EXPECT_EQ(sync.err, "Network error(5): Operation canceled");
  EXPECT_EQ(sync.code, NetworkManagerWrapper::kCodeNoEnvelope);
  EXPECT_TRUE(sync.doc.isNull());
  EXPECT_EQ(ApplySync(sync), sync.err);
  EXPECT_EQ(session_->state_, kSessionConnected);
  EXPECT_EQ(session_->GetProxyProfiles().size(), 2u);
  // A reply within the limit still goes through.
  service_->ClearFaults();
  EXPECT_EQ(ApplySync(Sync(kEmail)), "");
}

TEST_F(ApiClientTest, ServerErrorIsNetworkErrorWithAddressMasked) {
  service_->SetFault("*", "http-500");
  const ApiResult login = Login(kEmail, kPassword);
  const std::string host = web_->GetServerAddress().substr(8);
  EXPECT_EQ(login.err.rfind("Network error(401): ", 0), 0u) << login.err;
  // The URL in the error text shows [ip] in place of the host.
  EXPECT_NE(login.err.find("https://[ip]:9443/open/pc/login"), std::string::npos) << login.err;
  EXPECT_EQ(login.err.find(host.substr(0, host.find(':'))), std::string::npos) << login.err;
  EXPECT_EQ(login.code, NetworkManagerWrapper::kCodeNoEnvelope);
  EXPECT_TRUE(login.doc.isNull());
}

TEST_F(ApiClientTest, EnvelopeChecks) {
  struct Case {
    const char* name;
    QJsonObject fault;
    std::string err;
    int code;
    std::string api;
  };
  // Each case replaces the service's login reply. A code given as text, as a fraction, or as
  // -12439 is refused with code -12439. A missing api or an empty msg keeps code 200 and still
  // fails.
  auto envelope = [](const QJsonValue& value) { return QJsonObject{{"envelope", value}}; };
  const Case cases[] = {
      {"success",
       envelope(QJsonObject{{"code", 200}, {"msg", "success"}, {"api", "/open/pc/login"}}), "", 200,
       "/open/pc/login"},
      {"service error",
       envelope(QJsonObject{{"code", 900}, {"msg", "Error password"}, {"api", "/open/pc/login"}}),
       "Error password", 900, ""},
      {"code as text",
       envelope(QJsonObject{{"code", "200"}, {"msg", "success"}, {"api", "/open/pc/login"}}),
       "Element error: code", -12439, ""},
      {"fractional code",
       envelope(QJsonObject{{"code", 200.5}, {"msg", "success"}, {"api", "/open/pc/login"}}),
       "Element error: code", -12439, ""},
      {"code -12439",
       envelope(QJsonObject{{"code", -12439}, {"msg", "success"}, {"api", "/open/pc/login"}}),
       "Element error: code", -12439, ""},
      {"no api", envelope(QJsonObject{{"code", 200}, {"msg", "success"}}), "Element error: api",
       200, ""},
      {"empty msg", envelope(QJsonObject{{"code", 200}, {"msg", ""}, {"api", "/open/pc/login"}}),
       "Element error: msg", 200, ""},
      {"array", envelope(QJsonArray{1, 2}), "Response error: format",
       NetworkManagerWrapper::kCodeNoEnvelope, ""},
      {"not json", envelope("not json"), "Response error: format",
       NetworkManagerWrapper::kCodeNoEnvelope, ""},
      {"status 204", QJsonObject{{"status", 204}}, "Http error: 204",
       NetworkManagerWrapper::kCodeNoEnvelope, ""},
  };
  for (const Case& c : cases) {
    // SetFaults replaces the whole set, so no case inherits the previous one.
    service_->SetFaults(QJsonObject{{"/open/pc/login", c.fault}});
    const ApiResult login = Login(kEmail, kPassword);
    EXPECT_EQ(login.err, c.err) << c.name;
    EXPECT_EQ(login.code, c.code) << c.name;
    EXPECT_EQ(login.api, c.api) << c.name;
  }
}

TEST_F(ApiClientTest, UnreachableServerIsNetworkError) {
  // Nothing listens at this single address, so the connection is refused.
  auto offline = std::make_shared<ServerCheckerWeb>(&parent_, QStringList{"127.0.0.9"}, node_);
  offline->Init();
  auto wrapper = NetworkManagerWrapper::GetNetworkManangerWrapper(
      &parent_, offline,
      [this](const std::string& err, int code, const std::string&, const QJsonDocument&) {
        ++result_.calls;
        result_.err = err;
        result_.code = code;
      });
  result_ = ApiResult();
  wrapper->DoRequest("/open/pc/login", "{}");
  EXPECT_EQ(result_.calls, 1);
  EXPECT_EQ(result_.err, "Network error(1): Connection refused");
  EXPECT_EQ(result_.code, NetworkManagerWrapper::kCodeNoEnvelope);
}

TEST_F(ApiClientTest, NoServerShowsOfflineBoxAndSkipsCallback) {
  // With no server to pick, DoRequest shows a modal box instead of sending, and the callback is
  // never called.
  auto empty = std::make_shared<ServerCheckerWeb>(&parent_, QStringList{}, node_);
  empty->Init();
  auto wrapper = NetworkManagerWrapper::GetNetworkManangerWrapper(
      &parent_, empty, [this](const std::string&, int, const std::string&, const QJsonDocument&) {
        ++result_.calls;
      });
  const std::size_t before = service_->Requests().size();
  QString shown;
  QTimer closer;
  // The box must be answered before DoRequest returns. A 20 ms timer, firing inside the box's
  // event loop, records the title and text and accepts it.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->windowTitle() + "|" + box->text();
      box->accept();
    }
  });
  closer.start(20);
  result_ = ApiResult();
  wrapper->DoRequest("/open/pc/login", "{}");
  EXPECT_EQ(shown, "Error|Server offline, please try later!");
  EXPECT_EQ(result_.calls, 0);
  EXPECT_EQ(service_->Requests().size(), before);
}

TEST_F(ApiClientTest, ApplicationProxyIsNeverUsed) {
  // Nothing listens on port 1: a request that went through this proxy would fail.
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", 1));
  const ApiResult login = Login(kEmail, kPassword);
  // Reset before the check, so a failure can't leave the proxy in place for later tests.
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  EXPECT_EQ(login.err, "");
}

TEST_F(ApiClientTest, EmptyBodyIsSentAsGet) {
  const std::size_t before = service_->Requests().size();
  // An empty body is sent as a GET.
  Request("/open/pc/logout", "");
  const std::vector<QJsonObject> requests = service_->Requests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back().value("method").toString(), "GET");
}

TEST_F(ApiClientTest, ServiceDemandsClientCertificateAndTls12) {
  // Two configurations that fall short: the default one, with no client certificate, and the
  // client's own one limited to TLS 1.3 or later. The service must refuse both.
  QSslConfiguration noCertificate = QSslConfiguration::defaultConfiguration();
  noCertificate.setPeerVerifyMode(QSslSocket::QueryPeer);
  QSslConfiguration tls13 = Config::config_base_.ssl_config;
  tls13.setProtocol(QSsl::TlsV1_3OrLater);
  for (const QSslConfiguration& config : {noCertificate, tls13}) {
    NetworkManager manager(nullptr);
    QNetworkRequest request(
        QUrl(QString::fromStdString(web_->GetServerAddress()) + "/open/pc/logout"));
    request.setSslConfiguration(config);
    QNetworkReply* reply = manager.DoGet(request, "{}");
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
  }
}

TEST_F(ApiClientTest, SilentServerTimesOutAsCancelled) {
  // Set before the login but only for the sync path, so the login still succeeds.
  service_->SetFault("/open/pc/sync-nodes", "silence");
  LoginAs(kEmail);
  const ApiResult sync = Sync(kEmail);
  // The client gives up on the silent server, reported the same way as the oversized reply.
  EXPECT_EQ(sync.err, "Network error(5): Operation canceled");
  EXPECT_EQ(sync.code, NetworkManagerWrapper::kCodeNoEnvelope);
  EXPECT_EQ(ApplySync(sync), sync.err);
  // The timeout leaves the session connected.
  EXPECT_EQ(session_->state_, kSessionConnected);
}

}  // namespace
}  // namespace tavrinvpn

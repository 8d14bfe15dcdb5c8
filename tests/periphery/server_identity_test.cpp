#include "local_info_checker.h"
#include "network_manager_wrapper.h"
#include "server_checker_node.h"
#include "server_checker_web.h"
#include "sync_timer.h"
#include "user_session.h"

#include "api_requests.h"
#include "config.h"
#include "config_file.h"
#include "periphery_test_env.h"
#include "run_program.h"
#include "seed_control.h"
#include "standin_service.h"

#include "deployment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace tavrinvpn {
namespace {

const char kEmail[] = "user1@tavrin.test";
const char kPassword[] = "583016";

class TestNode : public ServerCheckerNode {
 public:
  using ServerChecker::servers_;
  using ServerCheckerNode::ServerCheckerNode;
};

class TestWeb : public ServerCheckerWeb {
 public:
  using ServerChecker::servers_;
  using ServerCheckerWeb::ServerCheckerWeb;
};

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every address the stand-ins serve, as a subjectAltName value.
QString ServedNames() {
  QStringList names;
  for (const QString& host : Config::config_base_.default_web_servers +
                                 Config::config_base_.default_node_servers) {
    names << "IP:" + host;
  }
  names << "IP:" + QUrl(deployment::kGeolocationRoot).host() << "DNS:localhost";
  return names.join(',');
}

// A CA of its own, unknown to the client, and a server certificate of it for every address the
// stand-ins serve; made with the openssl command line in `dir`. True when all went well.
bool MakeForeignPki(const QString& dir) {
  const auto openssl = [](const QStringList& args) {
    return !RunProgram("openssl", args).isNull();
  };
  QFile ext(dir + "/server.ext");
  if (!ext.open(QIODevice::WriteOnly)) return false;
  ext.write(("basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" +
             ServedNames() + "\n")
                .toUtf8());
  ext.close();
  return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                  "/CN=Foreign CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                  "keyUsage=critical,keyCertSign", "-keyout", dir + "/ca.key", "-out",
                  dir + "/ca.pem"}) &&
         openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                  "-keyout", dir + "/server.key", "-out", dir + "/server.csr"}) &&
         openssl({"x509", "-req", "-days", "2", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem",
                  "-CAkey", dir + "/ca.key", "-set_serial", "1", "-extfile", dir + "/server.ext",
                  "-out", dir + "/server.pem"});
}

// The client against the service stand-in and its seed servers over real TLS on loopback, when
// they present a certificate that the client must not take.
class ServerIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PeripheryTestEnv::Get().init_error, "");
    session_ = std::make_shared<UserSession>(Config::GetOsUtil());
    session_->userProfiles_ = UserProfiles(kEmail, kPassword);
    session_->phoneDeviceId_ = "PHONE-1";
    session_->protocol_ = "ss";
    session_->state_ = kSessionConnected;
    Config::config_file_->SaveUsernamePassword(kEmail, kPassword);
  }

  // Fresh checkers, as the main window makes them at start-up.
  void MakeCheckers() {
    web_.reset();
    node_ = std::make_shared<TestNode>(&parent_, Config::config_base_.default_node_servers);
    node_->Init();
    web_ = std::make_shared<TestWeb>(&parent_, Config::config_base_.default_web_servers, node_);
    web_->Init();
  }

  std::string Login() {
    std::string error = "no reply";
    auto wrapper = NetworkManagerWrapper::GetNetworkManangerWrapper(
        &parent_, web_, [&](const std::string& err, int, const std::string&, const QJsonDocument&) {
          error = err;
        });
    wrapper->DoRequest("/open/pc/login", MakePostJsonLogin(session_->GetLocalDevice(), kEmail,
                                                           kPassword,
                                                           Config::config_base_.desk_version));
    return error;
  }

  // One periodic sync; the warnings it logged.
  std::vector<std::string> Sync() {
    WarningLog log;
    SyncTimer timer(&parent_, web_, session_, [] {});
    timer.DoSync();
    return log.Warnings();
  }

  QString SettingsFile() const { return QString::fromUtf8(qgetenv("HOME")) + "/tavrin-vpn.dat"; }

  QObject parent_;
  std::shared_ptr<TestNode> node_;
  std::shared_ptr<TestWeb> web_;
  std::shared_ptr<UserSession> session_;
};

TEST_F(ServerIdentityTest, WrongServerCertificatesAreNetworkErrorsAndChangeNothing) {
  QTemporaryDir foreign;
  ASSERT_TRUE(MakeForeignPki(foreign.path()));
  const QString pki = QString(TAVRIN_TEST_SOURCE_DIR) + "/deploy/dev-pki/";

  // With the proper certificate everything works: the session gets its nodes, the checks reach
  // their servers, and the geolocation lookup answers.
  {
    auto service = StartStandin({"--seeds"});
    ASSERT_TRUE(service->Ready()) << service->Log().toStdString();
    MakeCheckers();
    EXPECT_EQ(Login(), "");
    EXPECT_TRUE(Sync().empty());
    ASSERT_FALSE(session_->GetProxyProfiles().empty());
    node_->DoCheck();
    web_->DoCheck();
    EXPECT_EQ(std::accumulate(node_->servers_.begin(), node_->servers_.end(), 0), 0);
    EXPECT_EQ(std::accumulate(web_->servers_.begin(), web_->servers_.end(), 0), 0);
    EXPECT_FALSE(SeedControl(*service).Requests().empty());
    LocalInfoChecker checker(QNetworkProxy(QNetworkProxy::NoProxy));
    bool fresh = false;
    checker.FetchLocalInfo(true, [&](bool f, LocalInfo) { fresh = f; });
    EXPECT_TRUE(fresh);
  }
  ASSERT_FALSE(ReadFile(SettingsFile()).isEmpty());
  const std::string webAddress = Config::config_file_->GetMobileAppURL();
  const std::size_t profiles = session_->GetProxyProfiles().size();
  const int64_t dataVersion = session_->dataVersion_;

  struct Case {
    const char* name;
    QString cert;
    QString key;
  };
  const Case cases[] = {
      {"a CA that is not built in", foreign.filePath("server.pem"), foreign.filePath("server.key")},
      {"a built-in CA, for another name", pki + "other-name.pem", pki + "other-name.key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = StartStandin({"--seeds", "--server-cert", c.cert, "--server-key", c.key});
    ASSERT_TRUE(service->Ready()) << service->Log().toStdString();
    const SeedControl seeds(*service);
    MakeCheckers();
    const QByteArray stored = ReadFile(SettingsFile());

    // The handshake fails: Qt's SSL error, with the server's address masked.
    const std::string login = Login();
    EXPECT_EQ(login.rfind("Network error(6): ", 0), 0u) << login;
    EXPECT_EQ(login.find("127.0."), std::string::npos) << login;
    const std::vector<std::string> warnings = Sync();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Sync error:Network error(6): ", 0), 0u) << warnings[0];
    EXPECT_EQ(session_->state_, kSessionConnected);
    EXPECT_EQ(session_->GetProxyProfiles().size(), profiles);
    EXPECT_EQ(session_->dataVersion_, dataVersion);

    // The health checks count every server as failed and take no list and no web address.
    const QMap<QString, int> seedScores = node_->servers_;
    node_->DoCheck();
    web_->DoCheck();
    EXPECT_EQ(node_->servers_.keys(), seedScores.keys());
    EXPECT_GT(std::accumulate(node_->servers_.begin(), node_->servers_.end(), 0), 0);
    EXPECT_GT(std::accumulate(web_->servers_.begin(), web_->servers_.end(), 0), 0);
    EXPECT_EQ(Config::config_file_->GetMobileAppURL(), webAddress);

    LocalInfoChecker checker(QNetworkProxy(QNetworkProxy::NoProxy));
    bool fresh = true;
    checker.FetchLocalInfo(true, [&](bool f, LocalInfo) { fresh = f; });
    EXPECT_FALSE(fresh);

    // No request reached the impostor, so the password never left, and nothing was stored.
    EXPECT_TRUE(service->Requests().empty());
    EXPECT_TRUE(seeds.Requests().empty());
    EXPECT_EQ(ReadFile(SettingsFile()), stored);
  }
  web_.reset();
  node_.reset();
}

}  // namespace
}  // namespace tavrinvpn

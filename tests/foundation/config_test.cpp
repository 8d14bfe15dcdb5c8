#include "config.h"

#include "base64.h"
#include "config_base.h"
#include "qt_app.h"
#include "ssl_config.h"
#include "temp_home.h"

#include "security_material.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace tavrinvpn {
namespace {

const QString kPki = QString(TAVRIN_TEST_SOURCE_DIR) + "/deploy/dev-pki/";

QSslCertificate PkiCert(const QString& name) {
  QFile file(kPki + name);
  if (!file.open(QIODevice::ReadOnly)) return QSslCertificate();
  return QSslCertificate(file.readAll(), QSsl::Pem);
}

// A bundle folder of our own: Contents/MacOS as the program's folder, Contents/Resources with
// the rule files asked for.
class TempBundle {
 public:
  TempBundle(bool bt, bool gfwlist) {
    QDir(dir_.path()).mkpath("Contents/MacOS");
    QDir(dir_.path()).mkpath("Contents/Resources");
    if (bt) Touch("bt.acl");
    if (gfwlist) Touch("gfwlist.acl");
  }
  std::string ExePath() const { return (dir_.path() + "/Contents/MacOS").toStdString(); }

 private:
  void Touch(const QString& name) {
    QFile file(dir_.path() + "/Contents/Resources/" + name);
    file.open(QIODevice::WriteOnly);
  }
  QTemporaryDir dir_;
};

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    Config::config_base_ = ConfigBase();
    Config::config_file_.reset();
  }
  void TearDown() override {
    Config::config_base_ = ConfigBase();
    Config::config_file_.reset();
  }

  static ConfigBase Base(const TempBundle& bundle, bool is_test = true) {
    ConfigBase base;
    base.is_test = is_test;
    base.exe_path = bundle.ExePath();
    base.desk_version = "1.8.0-29";
    base.socks_port = 12377;
    return base;
  }

  TempHome home_;
};

TEST(SecurityMaterial, HoldsTheFourteenEntriesInTheirForms) {
  const auto& material = deployment::SecurityMaterial();
  EXPECT_EQ(material.size(), 14u);
  EXPECT_EQ(material.at("pass.test"), "Pennyrot.garden+KXL");
  EXPECT_EQ(material.at("pass.live"), "Pennyrot.max.garden+KXL");
  EXPECT_EQ(material.at("encrypt.key.test"), "qR4m.ZX%hT71c");
  EXPECT_EQ(material.at("encrypt.key.live"), "Hb7KwQ.pLmE#RtVYn2d");
  for (const char* env : {"test", "live"}) {
    const std::string e = env;
    for (const std::string& key : {"ca." + e, "ca2." + e, "cert2." + e}) {
      EXPECT_EQ(Base64Decode(material.at(key)).rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u)
          << key;
    }
    EXPECT_EQ(
        Base64Decode(material.at("cert2.key." + e)).rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0),
        0u);
    EXPECT_TRUE(IsBase64Str(material.at("cert." + e)));
  }
  for (const auto& entry : material) {
    EXPECT_EQ(entry.second.find('\n'), std::string::npos) << entry.first;
  }
  EXPECT_EQ(ConfigBase().security_map, material);
}

TEST_F(ConfigTest, InitBuildsBothTlsConfigurationsFromTheBuiltInMaterial) {
  TempBundle bundle(true, true);
  std::string err = "untouched";
  ASSERT_TRUE(Config::Init(err, Base(bundle)));
  EXPECT_EQ(err, "");
  ASSERT_TRUE(Config::config_file_);
  EXPECT_EQ(Config::config_base_.exe_path, bundle.ExePath());

  const QSslConfiguration& main = Config::config_base_.ssl_config;
  EXPECT_EQ(main.localCertificate(), PkiCert("client.pem"));
  EXPECT_EQ(main.localCertificateChain().size(), 1);
  EXPECT_FALSE(main.privateKey().isNull());
  EXPECT_EQ(main.caCertificates().last(), PkiCert("ca.pem"));
  EXPECT_EQ(main.protocol(), QSsl::TlsV1_2);
  EXPECT_EQ(main.peerVerifyMode(), QSslSocket::VerifyPeer);

  const QSslConfiguration& second = Config::config_base_.ssl_config2;
  EXPECT_EQ(second.localCertificate(), PkiCert("client2.pem"));
  EXPECT_FALSE(second.privateKey().isNull());
  EXPECT_EQ(second.privateKey().algorithm(), QSsl::Rsa);
  EXPECT_EQ(second.caCertificates().last(), PkiCert("ca2.pem"));
  EXPECT_EQ(second.protocol(), QSsl::TlsV1_2);
  EXPECT_EQ(second.peerVerifyMode(), QSslSocket::VerifyPeer);
  // Each configuration holds its built-in CA; a request trusts the system's store first, each
  // certificate once, then that CA.
  EXPECT_EQ(main.caCertificates().size(), 1);
  EXPECT_EQ(second.caCertificates().size(), 1);
  const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
  ASSERT_FALSE(system.isEmpty());
  for (const QSslConfiguration* config : {&main, &second}) {
    const QSslConfiguration trusting = TrustingSystemStore(*config);
    const QList<QSslCertificate> cas = trusting.caCertificates();
    EXPECT_EQ(QSet<QSslCertificate>(cas.begin(), cas.end()).size(), cas.size());
    for (const QSslCertificate& certificate : system) {
      EXPECT_TRUE(cas.contains(certificate));
    }
    EXPECT_EQ(cas.last(), config->caCertificates().last());
    EXPECT_EQ(cas.size(), SystemCaCertificates().size() + 1);
    EXPECT_EQ(trusting.localCertificate(), config->localCertificate());
    EXPECT_EQ(trusting.peerVerifyMode(), QSslSocket::VerifyPeer);
  }
}

TEST_F(ConfigTest, LiveBaseGetsLiveTlsMaterialButTheTestSettingsKey) {
  // A settings file written with the test key must still be read.
  QFile file(home_.File("tavrin-vpn.dat"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(
      StringEncrypt(R"({"username":"kept"})", ConfigBase().security_map.at("encrypt.key.test"))));
  file.close();

  TempBundle bundle(true, true);
  std::string err;
  ASSERT_TRUE(Config::Init(err, Base(bundle, false)));
  EXPECT_EQ(Config::config_file_->GetUsername(), "kept");
  EXPECT_EQ(Config::config_base_.ssl_config.localCertificate(), PkiCert("live/client.pem"));
  EXPECT_EQ(Config::config_base_.ssl_config2.localCertificate(), PkiCert("live/client2.pem"));
  EXPECT_FALSE(Config::config_base_.is_test);
}

TEST_F(ConfigTest, WrongPkcs12PasswordFailsButStillBuildsTheSecondConfiguration) {
  TempBundle bundle(true, true);
  ConfigBase base = Base(bundle);
  base.security_map["pass.test"] = "Pennyrot.garden+KXM";
  std::string err;
  EXPECT_FALSE(Config::Init(err, base));
  EXPECT_EQ(err, "Security init failed");
  EXPECT_EQ(Config::config_base_.exe_path, ".");  // not replaced

  ASSERT_FALSE(base.InitSsl(err));
  EXPECT_EQ(err, "Security init failed");
  EXPECT_TRUE(base.ssl_config.localCertificate().isNull());
  EXPECT_TRUE(base.ssl_config.privateKey().isNull());
  EXPECT_EQ(base.ssl_config2.localCertificate(), PkiCert("client2.pem"));
}

TEST_F(ConfigTest, DamagedMaterialFailsWithTheSecurityText) {
  struct Case {
    const char* key;
    std::string value;
  };
  const Case cases[] = {
      {"ca.test", "not base64!"},  // not base64 at all: no exception escapes
      {"cert.test", "AAAA"},       // not a PKCS#12 file
      {"ca2.test", Base64Encode("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")},
      {"cert2.key.test", "@@@@"},
      {"cert2.key.test", Base64Encode("no key")},
      {"cert2.test", ""},
  };
  TempBundle bundle(true, true);
  for (const Case& c : cases) {
    ConfigBase base = Base(bundle);
    base.security_map[c.key] = c.value;
    std::string err;
    EXPECT_FALSE(Config::Init(err, base)) << c.key;
    EXPECT_EQ(err, "Security init failed") << c.key;
  }
  ConfigBase missing = Base(bundle);
  missing.security_map.erase("ca2.test");
  std::string err;
  EXPECT_FALSE(missing.InitSsl(err));
  EXPECT_EQ(err, "Security init failed");
}

TEST_F(ConfigTest, MissingRuleFilesFailInOrder) {
  struct Case {
    bool bt;
    bool gfwlist;
    const char* err;
  };
  const Case cases[] = {
      {false, true, "No BT ACL"}, {true, false, "No Gfwlist ACL"}, {false, false, "No BT ACL"}};
  for (const Case& c : cases) {
    Config::config_base_ = ConfigBase();
    TempBundle bundle(c.bt, c.gfwlist);
    std::string err;
    EXPECT_FALSE(Config::Init(err, Base(bundle)));
    EXPECT_EQ(err, c.err);
    // The configuration is already in place when only the rule files are missing.
    EXPECT_EQ(Config::config_base_.exe_path, bundle.ExePath());
    EXPECT_EQ(Config::config_base_.desk_version, "1.8.0-29");
  }
}

TEST_F(ConfigTest, TheBuiltBundleHoldsBothRuleFiles) {
  ConfigBase base;
  base.exe_path = TAVRIN_TEST_MACOS_DIR;
  std::string err;
  EXPECT_TRUE(Config::Init(err, base)) << err;
}

TEST_F(ConfigTest, CopiedBaseCarriesTlsConfigurationsAndMaterial) {
  ConfigBase base;
  std::string err;
  ASSERT_TRUE(base.InitSsl(err));
  ConfigBase copy(base);
  ConfigBase assigned;
  assigned = base;
  for (const ConfigBase* b : {&copy, &assigned}) {
    EXPECT_EQ(b->ssl_config.localCertificate(), PkiCert("client.pem"));
    EXPECT_EQ(b->ssl_config2.localCertificate(), PkiCert("client2.pem"));
    EXPECT_EQ(b->security_map.size(), 14u);
  }
}

TEST(ConfigBase, DefaultsComeFromTheDeploymentData) {
  ConfigBase base;
  EXPECT_EQ(base.cert_switch_time, 1638295200u);
  EXPECT_TRUE(base.is_test);
  EXPECT_EQ(base.exe_path, ".");
  EXPECT_EQ(base.desk_version, "");
  EXPECT_EQ(base.default_web_servers, QStringList({"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
  EXPECT_EQ(base.default_node_servers.size(), 10);
  EXPECT_EQ(base.default_node_servers.first(), "127.0.1.1");
}

// Hands every accepted connection's descriptor to a callback, so that it can become a server
// side TLS socket.
class DescriptorServer : public QTcpServer {
 public:
  explicit DescriptorServer(std::function<void(qintptr)> handler) : handler_(handler) {}

 protected:
  void incomingConnection(qintptr descriptor) override { handler_(descriptor); }

 private:
  std::function<void(qintptr)> handler_;
};

// The server side of a loopback handshake: TLS 1.2, presenting `identity` (.pem and .key of the
// development PKI), demanding a client certificate of `client_ca`.
QSslConfiguration ServerConfig(const QString& identity, const QString& client_ca) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(PkiCert(identity + ".pem"));
  QFile key(kPki + identity + ".key");
  key.open(QIODevice::ReadOnly);
  config.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
  config.setCaCertificates({PkiCert(client_ca)});
  config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  config.setProtocol(QSsl::TlsV1_2);
  return config;
}

// Runs a TLS 1.2 handshake on loopback against a server that demands a client certificate
// of `client_ca`; returns the certificate the server saw, null when the handshake failed.
QSslCertificate HandshakeWith(const QSslConfiguration& client, const QString& client_ca) {
  QSslCertificate seen;
  std::unique_ptr<QSslSocket> accepted;
  QEventLoop loop;
  DescriptorServer server([&](qintptr descriptor) {
    accepted = std::make_unique<QSslSocket>();
    accepted->setSocketDescriptor(descriptor);
    accepted->setSslConfiguration(ServerConfig("server", client_ca));
    QObject::connect(accepted.get(), &QSslSocket::encrypted, [&]() {
      seen = accepted->peerCertificate();
      loop.quit();
    });
    QObject::connect(accepted.get(), QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors),
                     [&](const QList<QSslError>&) { loop.quit(); });
    QObject::connect(accepted.get(), &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
    accepted->startServerEncryption();
  });
  if (!server.listen(QHostAddress::LocalHost, 0)) return QSslCertificate();
  QSslSocket socket;
  socket.setSslConfiguration(client);
  socket.connectToHostEncrypted("127.0.0.1", server.serverPort());
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  socket.abort();
  return seen;
}

// Whether `client`, connecting to 127.0.0.1, takes a server that presents `identity` and
// accepts the client's certificate: the client's connection becomes encrypted.
bool ClientAccepts(const QSslConfiguration& client, const QString& identity,
                   const QString& client_ca) {
  std::unique_ptr<QSslSocket> accepted;
  DescriptorServer server([&](qintptr descriptor) {
    accepted = std::make_unique<QSslSocket>();
    accepted->setSocketDescriptor(descriptor);
    accepted->setSslConfiguration(ServerConfig(identity, client_ca));
    accepted->startServerEncryption();
  });
  if (!server.listen(QHostAddress::LocalHost, 0)) return false;
  bool encrypted = false;
  QEventLoop loop;
  QSslSocket socket;
  socket.setSslConfiguration(client);
  QObject::connect(&socket, &QSslSocket::encrypted, [&]() {
    encrypted = true;
    loop.quit();
  });
  QObject::connect(&socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
  socket.connectToHostEncrypted("127.0.0.1", server.serverPort());
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  socket.abort();
  return encrypted;
}

TEST_F(ConfigTest, BothConfigurationsPassAServerThatDemandsClientCertificates) {
  ConfigBase base;
  std::string err;
  ASSERT_TRUE(base.InitSsl(err));
  // What is checked here is the server's side, so these clients leave the server unchecked.
  QSslConfiguration main = base.ssl_config;
  main.setPeerVerifyMode(QSslSocket::QueryPeer);
  QSslConfiguration second = base.ssl_config2;
  second.setPeerVerifyMode(QSslSocket::QueryPeer);
  EXPECT_EQ(HandshakeWith(main, "ca.pem"), PkiCert("client.pem"));
  EXPECT_EQ(HandshakeWith(second, "ca2.pem"), PkiCert("client2.pem"));
  // A server trusting another CA refuses the identity.
  EXPECT_TRUE(HandshakeWith(main, "ca2.pem").isNull());
}

TEST_F(ConfigTest, ConfigurationsTakeOnlyAServerTheyCanVerify) {
  ConfigBase test;
  ConfigBase live;
  live.is_test = false;
  std::string err;
  ASSERT_TRUE(test.InitSsl(err));
  ASSERT_TRUE(live.InitSsl(err));
  // The stand-ins' certificate comes from the live main CA and names 127.0.0.1.
  EXPECT_TRUE(ClientAccepts(live.ssl_config, "server", "live/ca.pem"));
  // The same CA for another name; the right address from a CA that a configuration lacks.
  EXPECT_FALSE(ClientAccepts(live.ssl_config, "other-name", "live/ca.pem"));
  EXPECT_FALSE(ClientAccepts(test.ssl_config, "server", "ca.pem"));
  EXPECT_FALSE(ClientAccepts(live.ssl_config2, "server", "live/ca2.pem"));
}

}  // namespace
}  // namespace tavrinvpn

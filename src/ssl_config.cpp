#include "ssl_config.h"

#include "base64.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSet>
#include <QSslSocket>

#include <future>
#include <mutex>

namespace tavrinvpn {

namespace {

QByteArray ToBytes(const std::string& data) {
  return QByteArray(data.data(), static_cast<int>(data.size()));
}

}  // namespace

namespace {

// Reading the store parses every file of the system's certificate folder (each certificate also
// appears under its hash link), which costs about as much as the rest of start-up: it runs once
// per process, off the GUI thread, from the moment the TLS configurations are made.
std::shared_future<QList<QSslCertificate>>& SystemStoreRead() {
  static std::shared_future<QList<QSslCertificate>> read;
  return read;
}

QList<QSslCertificate> ReadSystemStore() {
  QList<QSslCertificate> unique;
  QSet<QSslCertificate> seen;
  for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates()) {
    if (!seen.contains(certificate)) {
      seen.insert(certificate);
      unique.append(certificate);
    }
  }
  return unique;
}

}  // namespace

void StartReadingSystemCaCertificates() {
  static std::once_flag started;
  std::call_once(started, [] {
    SystemStoreRead() = std::async(std::launch::async, ReadSystemStore).share();
    // The read uses Qt's globals; left to the end of the process, it could still run while they
    // are torn down. The application waits for it as it ends instead.
    qAddPostRoutine([] { SystemStoreRead().wait(); });
  });
}

const QList<QSslCertificate>& SystemCaCertificates() {
  StartReadingSystemCaCertificates();
  return SystemStoreRead().get();
}

QSslConfiguration TrustingSystemStore(QSslConfiguration config) {
  // The store first, then the configuration's own CAs that it does not already hold: Qt asks the
  // system itself only while a configuration has no CA list of its own.
  const QList<QSslCertificate> own = config.caCertificates();
  QList<QSslCertificate> cas = SystemCaCertificates();
  const QSet<QSslCertificate> present(cas.begin(), cas.end());
  for (const QSslCertificate& certificate : own) {
    if (!present.contains(certificate)) cas.append(certificate);
  }
  config.setCaCertificates(cas);
  return config;
}

bool MakeSslConfig(const std::string& ca, const std::string& p12, const std::string& password,
                   QSslConfiguration& config) {
  QSslKey key;
  QSslCertificate cert;
  QList<QSslCertificate> caCertificates;
  if (!MakeQSslCertificateP12(Base64Decode(p12), password, key, cert, caCertificates)) {
    return false;
  }
  QSslCertificate caCert;
  if (!MakeQSslCertificate(Base64Decode(ca), caCert)) return false;
  caCertificates.append(caCert);
  MakeQSslConfiguration(key, cert, caCertificates, config);
  return true;
}

bool MakeSslConfig3Files(const std::string& ca, const std::string& cert, const std::string& key,
                         QSslConfiguration& config) {
  QSslCertificate caCert;
  if (!MakeQSslCertificate(Base64Decode(ca), caCert)) return false;
  QSslCertificate clientCert;
  if (!MakeQSslCertificate(Base64Decode(cert), clientCert)) return false;
  QBuffer buffer;
  if (!MakeQBuffer(Base64Decode(key), buffer)) return false;
  QSslKey privateKey(buffer.readAll(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, QByteArray());
  buffer.close();
  if (privateKey.isNull()) return false;
  MakeQSslConfiguration(privateKey, clientCert, QList<QSslCertificate>() << caCert, config);
  return true;
}

bool MakeQSslCertificateP12(const std::string& p12, const std::string& password, QSslKey& key,
                            QSslCertificate& cert, QList<QSslCertificate>& caCertificates) {
  QBuffer buffer;
  if (!MakeQBuffer(p12, buffer)) return false;
  bool imported =
      QSslCertificate::importPkcs12(&buffer, &key, &cert, &caCertificates, ToBytes(password));
  buffer.close();
  return imported;
}

bool MakeQSslCertificate(const std::string& pem, QSslCertificate& cert) {
  QSslCertificate parsed(ToBytes(pem), QSsl::Pem);
  if (parsed.isNull()) return false;
  cert = parsed;
  return true;
}

void MakeQSslConfiguration(const QSslKey& key, const QSslCertificate& cert,
                           const QList<QSslCertificate>& caCertificates,
                           QSslConfiguration& config) {
  QList<QSslCertificate> chain = config.localCertificateChain();
  chain.append(cert);
  // The system's store joins these CAs when a request is made (TrustingSystemStore).
  QList<QSslCertificate> cas = config.caCertificates();
  cas.append(caCertificates);
  config.setLocalCertificateChain(chain);
  config.setCaCertificates(cas);
  config.setPrivateKey(key);
  config.setProtocol(QSsl::TlsV1_2);
  // A server is trusted only with a valid chain to one of these CAs that names its host or
  // address; anything else ends the connection before a byte of the reply is read.
  config.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

bool MakeQBuffer(const std::string& data, QBuffer& buffer) {
  if (!buffer.open(QIODevice::ReadWrite)) return false;
  qint64 written = buffer.write(ToBytes(data));
  buffer.waitForBytesWritten(-1);
  buffer.seek(0);
  return written != -1;
}

}  // namespace tavrinvpn

#include "ssl_config.h"

#include "base64.h"

#include <QByteArray>
#include <QSet>
#include <QSslSocket>

namespace tavrinvpn {

namespace {

QByteArray ToBytes(const std::string& data) {
  return QByteArray(data.data(), static_cast<int>(data.size()));
}

}  // namespace

const QList<QSslCertificate>& SystemCaCertificates() {
  // Reading the store parses every file of the system's certificate folder, where each
  // certificate also appears under its hash link; once per process is enough.
  static const QList<QSslCertificate> certificates = [] {
    QList<QSslCertificate> unique;
    QSet<QSslCertificate> seen;
    for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates()) {
      if (!seen.contains(certificate)) {
        seen.insert(certificate);
        unique.append(certificate);
      }
    }
    return unique;
  }();
  return certificates;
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
  // Qt consults the system's store only while a configuration has no CA list of its own, so the
  // store goes into the list before the built-in CAs.
  QList<QSslCertificate> cas = config.caCertificates();
  const QSet<QSslCertificate> present(cas.begin(), cas.end());
  for (const QSslCertificate& system : SystemCaCertificates()) {
    if (!present.contains(system)) cas.append(system);
  }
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

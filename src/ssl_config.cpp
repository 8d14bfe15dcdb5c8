#include "ssl_config.h"

#include "base64.h"

#include <QByteArray>
#include <QSslSocket>

namespace tavrinvpn {

namespace {

QByteArray ToBytes(const std::string& data) {
  return QByteArray(data.data(), static_cast<int>(data.size()));
}

}  // namespace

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
  QList<QSslCertificate> cas = config.caCertificates();
  cas.append(caCertificates);
  config.setLocalCertificateChain(chain);
  config.setCaCertificates(cas);
  config.setPrivateKey(key);
  config.setProtocol(QSsl::TlsV1_2);
  config.setPeerVerifyMode(QSslSocket::QueryPeer);
}

bool MakeQBuffer(const std::string& data, QBuffer& buffer) {
  if (!buffer.open(QIODevice::ReadWrite)) return false;
  qint64 written = buffer.write(ToBytes(data));
  buffer.waitForBytesWritten(-1);
  buffer.seek(0);
  return written != -1;
}

}  // namespace tavrinvpn

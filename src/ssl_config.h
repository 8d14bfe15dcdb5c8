#pragma once

#include <QBuffer>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <string>

namespace tavrinvpn {

// `ca` base64 of a PEM CA certificate, `p12` base64 of a PKCS#12 file, `password` in clear.
// Throws Base64Decode's text when an argument is not base64.
bool MakeSslConfig(const std::string& ca, const std::string& p12, const std::string& password,
                   QSslConfiguration& config);

// Each argument base64 of a PEM block: CA certificate, client certificate, RSA private key.
bool MakeSslConfig3Files(const std::string& ca, const std::string& cert, const std::string& key,
                         QSslConfiguration& config);

// `p12` holds the bytes of the PKCS#12 file.
bool MakeQSslCertificateP12(const std::string& p12, const std::string& password, QSslKey& key,
                            QSslCertificate& cert, QList<QSslCertificate>& caCertificates);

// `pem` is the PEM text of one certificate; `cert` is kept when it does not parse.
bool MakeQSslCertificate(const std::string& pem, QSslCertificate& cert);

// Starts reading the system's trust store in the background, once per process.
void StartReadingSystemCaCertificates();

// The certificates of the system's trust store, without repeats; waits for the read if needed.
const QList<QSslCertificate>& SystemCaCertificates();

// `config` trusting the system's store besides its own CAs: what every server connection uses.
QSslConfiguration TrustingSystemStore(QSslConfiguration config);

// Client identity added to `config`, which trusts the given CAs; TLS 1.2 only; the server must
// present a certificate that verifies for the host it was reached at.
void MakeQSslConfiguration(const QSslKey& key, const QSslCertificate& cert,
                           const QList<QSslCertificate>& caCertificates, QSslConfiguration& config);

// Puts the bytes into the unopened buffer and leaves it open at position 0.
bool MakeQBuffer(const std::string& data, QBuffer& buffer);

}  // namespace tavrinvpn

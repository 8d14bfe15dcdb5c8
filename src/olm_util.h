#pragma once

#include "rpc/cpp_olm_account.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <map>
#include <memory>

namespace tavrinvpn {

// One-shot Olm accounts of the API requests: each request carries a fresh identity key ("BIK")
// and one-time key ("BOTK"); the reply is a pre-key message sealed to them, found again by the
// "BIK" reply header and decrypted once.
class OlmUtil {
 public:
  OlmUtil() = default;

  // Adds the key headers and keeps the account until its reply is decrypted; returns the
  // identity key. With `skip` it does nothing and returns a null array.
  static QByteArray WrapRequest(QNetworkRequest* request, bool skip);
  QByteArray WrapRequestInner(QNetworkRequest* request);

  // The usable reply body: all bytes when `raw`, else the decrypted text, or a null array when
  // the reply cannot be decrypted. Never throws.
  static QByteArray GetReply(QNetworkReply* reply, bool raw);
  QByteArray GetReplyInner(QNetworkReply* reply);

  // Accounts waiting for their reply, by identity key.
  static std::map<QByteArray, std::shared_ptr<OlmUtil>> olmUtilMap_;

 private:
  std::shared_ptr<olmcpp::CppOlmAccount> account_;
  QByteArray identityKey_;
};

}  // namespace tavrinvpn

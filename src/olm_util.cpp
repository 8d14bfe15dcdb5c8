#include "olm_util.h"

#include "rpc/inbound_session.h"
#include "rpc/olm_utils.h"

#include <exception>
#include <string>

namespace tavrinvpn {

std::map<QByteArray, std::shared_ptr<OlmUtil>> OlmUtil::olmUtilMap_;

namespace {

QByteArray ToQByteArray(const olmcpp::ByteArray& bytes) {
  return QByteArray::fromStdString(olmcpp::toString(bytes));
}

}  // namespace

QByteArray OlmUtil::WrapRequest(QNetworkRequest* request, bool skip) {
  if (skip) {
    return QByteArray();
  }
  auto olmUtil = std::make_shared<OlmUtil>();
  const QByteArray key = olmUtil->WrapRequestInner(request);
  if (!key.isEmpty()) {
    olmUtilMap_.emplace(key, olmUtil);
  }
  return key;
}

QByteArray OlmUtil::WrapRequestInner(QNetworkRequest* request) {
  // The wrapper throws its errors by pointer; a request without keys is refused by the server,
  // which the caller then sees as an HTTP error instead of an exception in the event loop.
  try {
    account_ = std::make_shared<olmcpp::CppOlmAccount>();
    account_->generateOneTimeKeys(3);
    identityKey_ = ToQByteArray(account_->curve25519IdentityKey());
    const QByteArray oneTimeKey = ToQByteArray(account_->curve25519OneTimeKey());
    request->setRawHeader("BIK", identityKey_);
    request->setRawHeader("BOTK", oneTimeKey);
  } catch (const std::exception* error) {
    delete error;
    identityKey_.clear();
  } catch (...) {
    identityKey_.clear();
  }
  return identityKey_;
}

QByteArray OlmUtil::GetReply(QNetworkReply* reply, bool raw) {
  if (raw) {
    return reply->readAll();
  }
  const QByteArray key = reply->rawHeader("BIK");
  if (key.isEmpty()) {
    return QByteArray();
  }
  const auto it = olmUtilMap_.find(key);
  if (it == olmUtilMap_.end()) {
    return QByteArray();
  }
  const std::shared_ptr<OlmUtil> olmUtil = it->second;
  return olmUtil->GetReplyInner(reply);
}

QByteArray OlmUtil::GetReplyInner(QNetworkReply* reply) {
  std::string text;
  try {
    auto message = std::make_shared<olmcpp::PreKeyMessage>(
        olmcpp::toByteArray(reply->readAll().toStdString()));
    olmcpp::InboundSession session(account_, message);
    text = session.decrypt(message);
  } catch (const std::exception* error) {
    delete error;
    return QByteArray();
  } catch (...) {
    // A reply that cannot be decrypted is a format error for the caller, never an exception.
    return QByteArray();
  }
  olmUtilMap_.erase(identityKey_);
  return QByteArray::fromStdString(text);
}

}  // namespace tavrinvpn

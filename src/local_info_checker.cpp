#include "local_info_checker.h"

#include "config.h"
#include "olm_util.h"
#include "ssl_config.h"

#include "deployment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>
#include <QVariant>

#include <utility>

namespace tavrinvpn {

namespace {

const char kGeolocationApiKey[] = "5f0c9a21de7b48a6c03e91b7f2d64a85c1e07b39d2a4f6e8b90c1d37";
const QNetworkRequest::Attribute kRequestNumber = QNetworkRequest::User;

// The geolocation request: the service's root with the built-in key, Qt's default TLS settings
// without a client identity. Its server is checked like the API servers: against the system's
// store and the built-in CAs of the main configuration.
QNetworkRequest MakeRequest() {
  QNetworkRequest request(
      QUrl(QString(deployment::kGeolocationRoot) + "?api-key=" + kGeolocationApiKey));
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setCaCertificates(TrustingSystemStore(Config::config_base_.ssl_config).caCertificates());
  ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(ssl);
  return request;
}

// The answer in a geolocation reply, when it holds both codes as strings.
bool ReadLocalInfo(QNetworkReply* reply, LocalInfo& info) {
  if (reply->error() != QNetworkReply::NoError) {
    return false;
  }
  const QByteArray body = OlmUtil::GetReply(reply, true);
  if (body.isNull()) {
    return false;
  }
  QString text = QString::fromUtf8(body);
  const int nul = text.indexOf(QChar(0));
  if (nul >= 0) {
    text.truncate(nul);
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) {
    return false;
  }
  const QJsonObject object = doc.object();
  const QJsonValue continent = object.value("continent_code");
  const QJsonValue country = object.value("country_code");
  if (!continent.isString() || !country.isString()) {
    return false;
  }
  info.continent_code = continent.toString().toStdString();
  info.country_code = country.toString().toStdString();
  return true;
}

}  // namespace

LocalInfoChecker::LocalInfoChecker(QNetworkProxy proxy)
    : CheckerBase(std::move(proxy)), localInfo_(std::make_shared<LocalInfo>()) {
  networkManager_->SetMaxReplyBytes(NetworkManager::kMaxSmallReplyBytes);
}

void LocalInfoChecker::FetchLocalInfo(const bool& refresh, Callback callback) {
  if (!refresh) {
    LocalInfo held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held = *localInfo_;
    }
    if (callback) {
      callback(false, held);
    }
    return;
  }
  QNetworkRequest request = MakeRequest();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = callback;
    const uint64_t number = nextRequest_++;
    pendingCallbacks_[number] = std::move(callback);
    request.setAttribute(kRequestNumber, QVariant::fromValue<qulonglong>(number));
  }
  // The wait runs other events, which may start another lookup; no lock is held across it.
  networkManager_->DoGet(request, "");
}

void LocalInfoChecker::onNetworkReply(QNetworkReply* reply) {
  LocalInfo answer;
  const bool fresh = ReadLocalInfo(reply, answer);
  Callback callback;
  LocalInfo best;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fresh) {
      localInfo_ = std::make_shared<LocalInfo>(answer);
    }
    best = *localInfo_;
    const QVariant number = reply->request().attribute(kRequestNumber);
    const auto pending =
        number.isValid() ? pendingCallbacks_.find(number.toULongLong()) : pendingCallbacks_.end();
    if (pending != pendingCallbacks_.end()) {
      callback = std::move(pending->second);
      pendingCallbacks_.erase(pending);
    } else {
      callback = callback_;
    }
  }
  if (callback) {
    callback(fresh, best);
  }
}

}  // namespace tavrinvpn

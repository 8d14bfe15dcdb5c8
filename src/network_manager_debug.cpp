#include "network_manager_debug.h"

#include "json_fields.h"
#include "mock_api_data.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

#include <cstdint>
#include <memory>

namespace tavrinvpn {

QNetworkReplyDebug::QNetworkReplyDebug(QObject* parent) : QNetworkReply(parent) {}

QNetworkReplyDebug::~QNetworkReplyDebug() = default;

void QNetworkReplyDebug::setResponse(const std::string& text) {
  buffer_.setData(QByteArray::fromStdString(text));
  buffer_.open(QIODevice::ReadOnly);
}

void QNetworkReplyDebug::SetResult(QNetworkReply::NetworkError error, int status) {
  setError(error, QString());
  setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
  setFinished(true);
}

void QNetworkReplyDebug::abort() {}

qint64 QNetworkReplyDebug::bytesAvailable() const {
  return buffer_.bytesAvailable() + QNetworkReply::bytesAvailable();
}

qint64 QNetworkReplyDebug::readData(char* data, qint64 maxSize) {
  return buffer_.read(data, maxSize);
}

qint64 QNetworkReplyDebug::writeData(const char*, qint64) { return -1; }

NetworkManagerDebug::NetworkManagerDebug(QObject* parent) : NetworkManager(parent) {}

QNetworkReply* NetworkManagerDebug::DoGet(const QNetworkRequest& request, const std::string& body) {
  auto reply = std::make_shared<QNetworkReplyDebug>(nullptr);
  reply->open(QIODevice::ReadOnly);
  int status = 200;
  std::string text;
  const QNetworkReply::NetworkError error = GetDebugData(request, body, status, text);
  reply->setResponse(text);
  reply->SetResult(error, status);
  emit finished(reply.get());
  return nullptr;
}

QNetworkReply::NetworkError NetworkManagerDebug::GetDebugData(const QNetworkRequest& request,
                                                              const std::string& body, int& status,
                                                              std::string& reply) {
  // Process-wide counters of the accounts whose sync replies change from one sync to the next.
  static int64_t data_version = kMockDataVersion;
  static int64_t expiredFlag = 0;
  static int64_t upgradeFlag = 0;
  static int64_t kickOutFlag = 0;

  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  status = 200;
  reply.clear();
  std::string code = "404";
  std::string msg = "Not Found";
  const std::string path = request.url().path(QUrl::FullyDecoded).toStdString();
  QJsonObject fields;
  bool wellFormed = true;
  if (!body.empty()) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
      code = "902";
      msg = "Error format";
      wellFormed = false;
    } else {
      fields = doc.object();
    }
  }
  const std::string email = GetStrFromQJsonObject(fields, "email", "");
  const int account = MockAccountNumber(email);
  if (wellFormed && path == "/open/pc/login") {
    const std::string password = GetStrFromQJsonObject(fields, "password", "");
    if (email == MockEmail("timeout")) {
      error = QNetworkReply::TimeoutError;
    } else if (email == MockEmail("http404")) {
      status = 404;
    } else if (email == MockEmail("server_error")) {
      code = "501";
      msg = "Server Error 501";
    } else if (account == 0) {
      code = "901";
      msg = "User unexists";
    } else if (password != kMockPassword) {
      code = "900";
      msg = "Error password";
    } else {
      code = "200";
      msg = "success";
      if (status == 200 && error == QNetworkReply::NoError) {
        reply = MockEnvelopeHead(code, msg, path) + "," + MockLoginPayload(account) + "}";
      }
    }
  } else if (wellFormed && path == "/open/pc/sync-nodes") {
    if (account == 0) {
      code = "901";
      msg = "User unexists";
    } else {
      MockSync sync;
      switch (account) {
        case 2:
          sync.deskVersion = "1.0.1";
          sync.dataVersion = kMockDataVersion + 1;
          sync.peers = MockPeers::kThree;
          break;
        case 4:
        case 5:
          sync.peers = MockPeers::kNone;
          break;
        case 6:
          sync.dataVersion = data_version++;
          break;
        case 7:
          ++expiredFlag;
          sync.status = expiredFlag % 2 == 1 ? "expired" : "normal";
          break;
        case 8:
          sync.deskVersion = "1.0.1";
          sync.forceUpgrade = "true";
          break;
        case 9:
          if (upgradeFlag++ != 0) {
            sync.deskVersion = "1.0.1";
            sync.forceUpgrade = "true";
          }
          break;
        case 10:
          if (++kickOutFlag > 2) {
            sync.kickedOut = true;
          }
          break;
        default:
          break;
      }
      reply = MockSyncReply(sync, path);
    }
  }
  if (status == 200 && error == QNetworkReply::NoError && reply.empty()) {
    reply = MockEnvelopeHead(code, msg, path) + "}";
  }
  if (status != 200 || error != QNetworkReply::NoError) {
    reply.clear();
  }
  return error;
}

}  // namespace tavrinvpn

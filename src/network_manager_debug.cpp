/*
 * Fakes network replies for the test environment. QNetworkReplyDebug serves a text from a QBuffer
 * as its body and marks itself finished with a given error and HTTP status.
 * NetworkManagerDebug::DoGet fills one from GetDebugData and emits finished() at once, so
 * connected slots handle it before DoGet returns.
 */
#include "network_manager_debug.h"

#include "api_requests.h"

#include <QJsonDocument>
#include <QUrl>

#include <memory>

namespace tavrinvpn {

QNetworkReplyDebug::QNetworkReplyDebug(QObject* parent) : QNetworkReply(parent) {}

QNetworkReplyDebug::~QNetworkReplyDebug() = default;

// Opening the buffer read-only after setting its data lets readData pull the text from the start.
void QNetworkReplyDebug::setResponse(const std::string& text) {
  buffer_.setData(QByteArray::fromStdString(text));
  buffer_.open(QIODevice::ReadOnly);
}

// The error string is left empty. The status goes into HttpStatusCodeAttribute, which the reply's
// reader compares with 200.
void QNetworkReplyDebug::SetResult(QNetworkReply::NetworkError error, int status) {
  setError(error, QString());
  setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
  setFinished(true);
}

// Does nothing: the whole body is already in the buffer.
void QNetworkReplyDebug::abort() {}

// Counts the buffer's unread bytes plus any that QIODevice already holds.
qint64 QNetworkReplyDebug::bytesAvailable() const {
  return buffer_.bytesAvailable() + QNetworkReply::bytesAvailable();
}

qint64 QNetworkReplyDebug::readData(char* data, qint64 maxSize) {
  return buffer_.read(data, maxSize);
}

// Writing is refused with -1, since the reply is read-only.
qint64 QNetworkReplyDebug::writeData(const char*, qint64) { return -1; }

NetworkManagerDebug::NetworkManagerDebug(QObject* parent) : NetworkManager(parent) {}

QNetworkReply* NetworkManagerDebug::DoGet(const QNetworkRequest& request, const std::string& body) {
  auto reply = std::make_shared<QNetworkReplyDebug>(nullptr);
  // The reply must be open for reading, or reads from it would return nothing.
  reply->open(QIODevice::ReadOnly);
  int status = 200;
  std::string text;
  const QNetworkReply::NetworkError error = GetDebugData(request, body, status, text);
  reply->setResponse(text);
  reply->SetResult(error, status);
  // Emitted synchronously, so the manager's connected slots run before this returns.
  emit finished(reply.get());
  return nullptr;
}

QNetworkReply::NetworkError NetworkManagerDebug::GetDebugData(const QNetworkRequest& request,
                                                              const std::string& body, int& status,
                                                              std::string& reply) {
  status = 200;
  std::string code = "404";
  std::string msg = "Not Found";
  // The path is fully decoded, so percent escapes become plain characters before they are quoted
  // into "api".
  const std::string path = request.url().path(QUrl::FullyDecoded).toStdString();
  if (!body.empty()) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &parseError);
    // An empty body (a GET) keeps 404. A body "{}" also gives 404, while "[1]" parses but is not
    // an object and gives 902, as does text that is not JSON.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
      code = "902";
      msg = "Error format";
    }
  }
  reply = "{\"code\":" + code + ",\"msg\":" + JsonQuote(msg) + ",\"api\":" + JsonQuote(path) + "}";
  // The transport result is always success with status 200, so a failure shows only in the
  // envelope's code.
  return QNetworkReply::NoError;
}

}  // namespace tavrinvpn

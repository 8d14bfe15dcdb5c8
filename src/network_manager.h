#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

#include <string>

namespace tavrinvpn {

// Sends one HTTPS request, never through a proxy, and waits for it in a nested event loop that
// holds back user input for at most 30 seconds.
class NetworkManager : public QNetworkAccessManager {
  Q_OBJECT

 public:
  explicit NetworkManager(QObject* parent);

  // POST when `body` is not empty, else GET. A reply that does not finish in time, or whose
  // body grows past the size limit, is aborted (it then finishes with OperationCanceledError);
  // one that timed out is deleted later.
  virtual QNetworkReply* DoGet(const QNetworkRequest& request, const std::string& body);

  // The largest reply body this manager's requests take; the API's by default.
  void SetMaxReplyBytes(qint64 bytes) { maxReplyBytes_ = bytes; }

  // Sends `request` through `manager` (POST with `body` when it is not empty, else GET) so that
  // the reply holds at most `maxReplyBytes` of body: a longer one, announced or arriving, is
  // aborted as soon as that shows, and the rest is never read.
  static QNetworkReply* SendBounded(QNetworkAccessManager* manager, QNetworkRequest request,
                                    const QByteArray& body, qint64 maxReplyBytes);

  static constexpr int kReplyTimeoutMs = 30000;
  // API replies carry a node list; geolocation and seed-server replies a few short texts.
  static constexpr qint64 kMaxApiReplyBytes = 4 * 1024 * 1024;
  static constexpr qint64 kMaxSmallReplyBytes = 64 * 1024;

 private:
  qint64 maxReplyBytes_ = kMaxApiReplyBytes;
};

}  // namespace tavrinvpn

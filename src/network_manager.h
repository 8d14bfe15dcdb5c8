#pragma once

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

  // POST when `body` is not empty, else GET. A reply that does not finish in time is aborted
  // (it then finishes with OperationCanceledError) and deleted later.
  virtual QNetworkReply* DoGet(const QNetworkRequest& request, const std::string& body);

  static constexpr int kReplyTimeoutMs = 30000;
};

}  // namespace tavrinvpn

#pragma once

#include "network_manager.h"

#include <QBuffer>
#include <QNetworkReply>

#include <string>

namespace tavrinvpn {

// A finished reply whose body comes from a buffer.
class QNetworkReplyDebug : public QNetworkReply {
  Q_OBJECT

 public:
  explicit QNetworkReplyDebug(QObject* parent);
  ~QNetworkReplyDebug() override;

  void setResponse(const std::string& text);
  void SetResult(QNetworkReply::NetworkError error, int status);
  void abort() override;
  qint64 bytesAvailable() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 maxSize) override;

 private:
  QBuffer buffer_;
};

// The built-in API of the test environment: answers at once from built-in data, without any
// network. This first cut knows the envelope-level replies (unknown path, malformed body); the
// replies of the test accounts come with the built-in account data.
class NetworkManagerDebug : public NetworkManager {
  Q_OBJECT

 public:
  explicit NetworkManagerDebug(QObject* parent);

  // Emits finished() with the reply before returning; returns null.
  QNetworkReply* DoGet(const QNetworkRequest& request, const std::string& body) override;

  static QNetworkReply::NetworkError GetDebugData(const QNetworkRequest& request,
                                                  const std::string& body, int& status,
                                                  std::string& reply);
};

}  // namespace tavrinvpn

#pragma once

#include "network_manager.h"
#include "server_checker_web.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace tavrinvpn {

// Receives every finished API reply: the error text (empty on success), the result code, the
// API path (success only) and the reply document.
using ApiReplyCallback = std::function<void(const std::string& err, int code,
                                            const std::string& api, const QJsonDocument& doc)>;

// Turns a path and a JSON body into a request to the current API server with fresh Olm key
// headers, and hands each finished reply, checked, to its owner's callback.
class NetworkManagerWrapper : public QObject {
  Q_OBJECT

 public:
  // The factory every owner uses: the built-in mock API in the test environment, else HTTPS.
  static std::shared_ptr<NetworkManagerWrapper> GetNetworkManangerWrapper(
      QObject* parent, std::shared_ptr<ServerCheckerWeb> checker, ApiReplyCallback callback);

  NetworkManagerWrapper(QObject* parent, std::shared_ptr<ServerCheckerWeb> checker,
                        std::shared_ptr<NetworkManager> manager, ApiReplyCallback callback);
  ~NetworkManagerWrapper() override;

  // Returns once the reply has been handed to the callback or the wait has ended.
  virtual void DoRequest(const std::string& path, const std::string& body);

  void onNetworkReply(QNetworkReply* reply);
  QJsonDocument GetDataFromNetworkReply(QNetworkReply* reply, std::string& err, int& code,
                                        std::string& api);

  // Code of a failure that comes before the reply's envelope is read.
  static constexpr int kCodeNoEnvelope = -1;
  // Code of an envelope whose "code" is missing or unusable.
  static constexpr int kCodeNoCode = -12439;

 private:
  QObject* parent_;
  ApiReplyCallback callback_;
  std::shared_ptr<NetworkManager> networkManager_;
  std::shared_ptr<ServerCheckerWeb> serverCheckerWeb_;
};

}  // namespace tavrinvpn

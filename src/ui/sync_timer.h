#pragma once

#include "network_manager_wrapper.h"
#include "server_checker_web.h"
#include "user_session.h"

#include <QJsonDocument>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace tavrinvpn {

// Repeats the node sync of the logged-in account every sync interval and hands each reply to
// the session; a completed sync is reported through the callback, failures are only logged.
class SyncTimer : public QObject {
  Q_OBJECT

 public:
  // The first sync comes one full interval after construction.
  SyncTimer(QObject* parent, std::shared_ptr<ServerCheckerWeb> checker,
            std::shared_ptr<UserSession> session, std::function<void()> callback);
  ~SyncTimer() override;

  // Resumes with a full interval; a running timer keeps its interval.
  void Start();
  void Stop();

  void onNetworkReply(const std::string& err, const int code, const std::string& api,
                      const QJsonDocument& doc);

 public slots:
  // Posts one sync request and waits for its reply.
  void DoSync();

 private:
  std::function<void()> callback_;
  std::shared_ptr<UserSession> session_;
  std::shared_ptr<QTimer> timer_;
  std::shared_ptr<NetworkManagerWrapper> wrapper_;
};

}  // namespace tavrinvpn

#pragma once

#include "proxy_profile.h"
#include "qtelnet.h"

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

namespace tavrinvpn {

// Checks that a node accepts a TCP connection: reports true as soon as it does, false when
// 3000 ms pass first. Owned through std::shared_ptr; its owner may drop it from inside the
// callback, and a probe that its owner dropped reports nothing more.
class TelnetProxy : public QObject, public std::enable_shared_from_this<TelnetProxy> {
  Q_OBJECT

 public:
  TelnetProxy(ProxyProfile profile, std::function<void(bool)> result);
  ~TelnetProxy() override;

  void ConnectToRemoteHost();

 public slots:
  void HandleTimeout();
  void onStateChanged(QAbstractSocket::SocketState state);

 private:
  // Runs the callback with the mutex held; keeps the probe alive until the event loop is back
  // when the owner let it go meanwhile.
  void Report(bool reachable);

  QTimer timeoutTimer_;
  QTelnet telnet_;
  std::mutex callbackMutex_;
  ProxyProfile profile_;
  std::function<void(bool)> resultCallback_;
  // Set while the callback runs, so that an event loop nested in it cannot report again.
  bool inCallback_ = false;
};

}  // namespace tavrinvpn

#include "telnet_proxy.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QString>

#include <utility>

namespace tavrinvpn {

TelnetProxy::TelnetProxy(ProxyProfile profile, std::function<void(bool)> result)
    : profile_(std::move(profile)), resultCallback_(std::move(result)) {
  timeoutTimer_.setSingleShot(true);
  connect(&timeoutTimer_, &QTimer::timeout, this, &TelnetProxy::HandleTimeout);
  connect(&telnet_, &QAbstractSocket::stateChanged, this, &TelnetProxy::onStateChanged);
}

TelnetProxy::~TelnetProxy() {
  timeoutTimer_.stop();
  resultCallback_ = nullptr;
  telnet_.disconnect(this);
  telnet_.disconnectFromHost();
}

void TelnetProxy::ConnectToRemoteHost() {
  QElapsedTimer elapsed;
  elapsed.start();
  qInfo().noquote().nospace() << "Ping: " << QString::fromStdString(profile_.ip);
  if (telnet_.isConnected()) {
    elapsed.restart();
    qInfo().noquote().nospace()
        << "Ping Disconnect First: "
        << QString("%1:%2").arg(QString::fromStdString(profile_.ip)).arg(profile_.ps_port);
    telnet_.disconnectFromHost();
    if (telnet_.state() != QAbstractSocket::UnconnectedState) telnet_.waitForDisconnected(30000);
    qInfo().noquote().nospace() << "Ping Disconnect Completed: " << elapsed.elapsed();
  }
  timeoutTimer_.start(3000);
  telnet_.connectToHost(QString::fromStdString(profile_.ip),
                        static_cast<quint16>(profile_.ps_port));
  qInfo().noquote().nospace() << "Ping Completed: " << elapsed.elapsed();
}

void TelnetProxy::HandleTimeout() {
  qInfo().noquote().nospace() << "Ping Timeout: " << QString::fromStdString(profile_.ip);
  Report(false);
}

void TelnetProxy::onStateChanged(QAbstractSocket::SocketState state) {
  if (state != QAbstractSocket::ConnectedState) return;
  timeoutTimer_.stop();
  Report(true);
}

void TelnetProxy::Report(bool reachable) {
  if (inCallback_ || !resultCallback_) return;
  // The owner may release the probe inside the callback; this reference keeps it alive until
  // the callback and this function are done.
  std::shared_ptr<TelnetProxy> self = weak_from_this().lock();
  {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    inCallback_ = true;
    resultCallback_(reachable);
    inCallback_ = false;
  }
  if (self && self.use_count() == 1) {
    // Dropped by its owner: it reports nothing more, and it is destroyed from the event loop,
    // not from inside the socket or timer signal that called this.
    resultCallback_ = nullptr;
    timeoutTimer_.stop();
    QTimer::singleShot(0, [keep = std::move(self)]() {});
  }
}

}  // namespace tavrinvpn

#include "network_manager.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QTimer>

namespace tavrinvpn {

NetworkManager::NetworkManager(QObject* parent) : QNetworkAccessManager(parent) {
  setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

QNetworkReply* NetworkManager::DoGet(const QNetworkRequest& request, const std::string& body) {
  QNetworkReply* reply =
      body.empty() ? get(request) : post(request, QByteArray::fromStdString(body));
  QTimer timer;
  timer.setSingleShot(true);
  // A coarse timer may fire up to 5 % early or late; the wait is a promise to the user.
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(kReplyTimeoutMs);
  QEventLoop loop;
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  timer.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (timer.isActive()) {
    timer.stop();
  } else {
    disconnect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    reply->abort();
    reply->deleteLater();
  }
  return reply;
}

}  // namespace tavrinvpn

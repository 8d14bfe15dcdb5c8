#include "network_manager.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QTimer>
#include <QVariant>

namespace tavrinvpn {

NetworkManager::NetworkManager(QObject* parent) : QNetworkAccessManager(parent) {
  setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

QNetworkReply* NetworkManager::DoGet(const QNetworkRequest& request, const std::string& body) {
  QNetworkReply* reply =
      SendBounded(this, request, QByteArray::fromStdString(body), maxReplyBytes_);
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

QNetworkReply* NetworkManager::SendBounded(QNetworkAccessManager* manager,
                                           QNetworkRequest request, const QByteArray& body,
                                           qint64 maxReplyBytes) {
  // Qt would inflate a compressed body on its own, past any count kept here.
  request.setRawHeader("Accept-Encoding", "identity");
  QNetworkReply* reply = body.isEmpty() ? manager->get(request) : manager->post(request, body);
  // Qt stops reading from the server once the reply holds one byte more than the limit, so an
  // oversized body always shows as readyRead below and never fills memory.
  reply->setReadBufferSize(maxReplyBytes + 1);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxReplyBytes]() {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxReplyBytes) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxReplyBytes]() {
    if (reply->bytesAvailable() > maxReplyBytes) reply->abort();
  });
  return reply;
}

}  // namespace tavrinvpn

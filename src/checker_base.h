#pragma once

#include "network_manager.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>

#include <memory>

namespace tavrinvpn {

// A checker with a network manager of its own, using the given proxy, whose finished replies
// go to onNetworkReply.
class CheckerBase : public QObject {
  Q_OBJECT

 public:
  explicit CheckerBase(QNetworkProxy proxy);

  virtual void onNetworkReply(QNetworkReply* reply);

 protected:
  std::shared_ptr<NetworkManager> networkManager_;
};

}  // namespace tavrinvpn

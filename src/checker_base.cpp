/*
 * Gives each checker its own network manager behind the given proxy and routes every finished
 * reply to onNetworkReply, which here ignores it.
 */
#include "checker_base.h"

namespace tavrinvpn {

CheckerBase::CheckerBase(QNetworkProxy proxy)
    : networkManager_(std::make_shared<NetworkManager>(nullptr)) {
  networkManager_->setProxy(proxy);
  connect(networkManager_.get(), &QNetworkAccessManager::finished, this,
          &CheckerBase::onNetworkReply);
}

void CheckerBase::onNetworkReply(QNetworkReply*) {}

}  // namespace tavrinvpn

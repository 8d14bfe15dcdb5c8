#pragma once

#include "proxy_worker.h"

#include <QObject>

#include <string>

namespace tavrinvpn {

// The workers of the shadowsocks protocol and the bridge core they share with trojan.
class ProxyWorkerShadowsocks : public ProxyWorker {
 public:
  ProxyWorkerShadowsocks(ProxyProfile profile, QObject* parent);

  std::string GetProtocol() override;
};

}  // namespace tavrinvpn

#pragma once

#include "proxy_worker_shadowsocks.h"

#include <QObject>

namespace tavrinvpn {

// Runs the bridge core: the local HTTP proxy in front of the SOCKS endpoint.
class ProxyWorkerBridge : public ProxyWorkerShadowsocks {
 public:
  ProxyWorkerBridge(ProxyProfile profile, QObject* parent);

  void Start() override;
};

}  // namespace tavrinvpn

#pragma once

#include "proxy_worker_shadowsocks.h"

#include <QObject>

namespace tavrinvpn {

// Runs the tunnel core: the local SOCKS endpoint, towards the node directly or through the
// local obfuscation core.
class ProxyWorkerTunnel : public ProxyWorkerShadowsocks {
 public:
  ProxyWorkerTunnel(ProxyProfile profile, QObject* parent);

  // Key material that is not valid base64 fails the start: nothing is launched and the worker
  // stays stopped.
  void Start() override;
};

}  // namespace tavrinvpn

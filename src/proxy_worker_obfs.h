#pragma once

#include "proxy_worker_shadowsocks.h"

#include <QObject>

namespace tavrinvpn {

// Runs the obfuscation core between the tunnel core and the node.
class ProxyWorkerObfs : public ProxyWorkerShadowsocks {
 public:
  ProxyWorkerObfs(ProxyProfile profile, QObject* parent);

  // Only when the profile names an obfuscation core, and then by protocol.
  bool IsHit() override;
  void Start() override;
};

}  // namespace tavrinvpn

#pragma once

#include "proxy_worker_v2ray_trojan.h"

#include <QObject>

namespace tavrinvpn {

// Runs the trojan client core, configured through one line on its standard input.
class ProxyWorkerTrojan : public ProxyWorkerV2rayTrojan {
 public:
  ProxyWorkerTrojan(ProxyProfile profile, QObject* parent);

  // Outside TUN mode, whatever the protocol.
  bool IsHit() override;
  void Start() override;
};

}  // namespace tavrinvpn

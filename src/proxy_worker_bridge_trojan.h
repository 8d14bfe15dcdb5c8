#pragma once

#include "proxy_worker_bridge.h"

#include <QObject>

#include <string>

namespace tavrinvpn {

// The bridge core in front of the trojan client core.
class ProxyWorkerBridgeTrojan : public ProxyWorkerBridge {
 public:
  ProxyWorkerBridgeTrojan(ProxyProfile profile, QObject* parent);

  std::string GetProtocol() override;
  // Outside TUN mode, whatever the protocol.
  bool IsHit() override;
};

}  // namespace tavrinvpn

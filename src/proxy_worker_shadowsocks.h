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
  // The shadowsocks cores only serve the system proxies: TUN mode needs the TUN-mode worker,
  // which only the trojan protocol has, so none of them takes part in TUN mode.
  bool IsHit() override;
};

}  // namespace tavrinvpn

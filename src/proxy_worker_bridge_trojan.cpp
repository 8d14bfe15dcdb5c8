/*
 * Reuses the bridge launch for trojan profiles: it reports the trojan protocol and joins every
 * connection outside TUN mode.
 */
#include "proxy_worker_bridge_trojan.h"

#include <utility>

namespace tavrinvpn {

ProxyWorkerBridgeTrojan::ProxyWorkerBridgeTrojan(ProxyProfile profile, QObject* parent)
    : ProxyWorkerBridge(std::move(profile), parent) {}

std::string ProxyWorkerBridgeTrojan::GetProtocol() { return "trojan"; }

bool ProxyWorkerBridgeTrojan::IsHit() { return profile_.proxy_mode != kProxyModeTun; }

}  // namespace tavrinvpn

/*
 * Base of the shadowsocks workers: they match the "ss" protocol and step aside in TUN mode.
 */
#include "proxy_worker_shadowsocks.h"

#include <utility>

namespace tavrinvpn {

ProxyWorkerShadowsocks::ProxyWorkerShadowsocks(ProxyProfile profile, QObject* parent)
    : ProxyWorker(std::move(profile), parent) {}

std::string ProxyWorkerShadowsocks::GetProtocol() { return "ss"; }

bool ProxyWorkerShadowsocks::IsHit() {
  // The base protocol test runs first, then the mode.
  return ProxyWorker::IsHit() && profile_.proxy_mode != kProxyModeTun;
}

}  // namespace tavrinvpn

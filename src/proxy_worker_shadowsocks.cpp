#include "proxy_worker_shadowsocks.h"

#include <utility>

namespace tavrinvpn {

ProxyWorkerShadowsocks::ProxyWorkerShadowsocks(ProxyProfile profile, QObject* parent)
    : ProxyWorker(std::move(profile), parent) {}

std::string ProxyWorkerShadowsocks::GetProtocol() { return "ss"; }

}  // namespace tavrinvpn

/*
 * Base of the trojan workers: it fixes the protocol name that the base IsHit compares with the
 * profile's.
 */
#include "proxy_worker_v2ray_trojan.h"

#include <utility>

namespace tavrinvpn {

ProxyWorkerV2rayTrojan::ProxyWorkerV2rayTrojan(ProxyProfile profile, QObject* parent)
    : ProxyWorker(std::move(profile), parent) {}

std::string ProxyWorkerV2rayTrojan::GetProtocol() { return "trojan"; }

}  // namespace tavrinvpn

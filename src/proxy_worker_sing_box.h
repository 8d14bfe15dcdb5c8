#pragma once

#include "proxy_worker_v2ray_trojan.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <string>

namespace tavrinvpn {

// TUN mode: the helper program runs the packet-level core with the configuration built here;
// this worker never starts a process itself.
class ProxyWorkerSingBox : public ProxyWorkerV2rayTrojan {
 public:
  ProxyWorkerSingBox(ProxyProfile profile, QObject* parent);

  // In TUN mode, whatever the protocol.
  bool IsHit() override;
  // Running only once the helper accepted the core.
  void Start() override;
  // Asks the helper to stop the core, when running.
  void Stop() override;

  // One "/tun-mode" request; true exactly when the helper answered "OK". Never throws.
  bool RunCmd(const std::string& op, const std::string& exePath, const std::string& configJson);

  // The core's configuration as compact JSON, and its four parts.
  std::string MakeConfigJson();
  QJsonObject MakeDns();
  QJsonArray MakeInbounds();
  QJsonArray MakeOutbounds();
  QJsonObject MakeRoute();
};

}  // namespace tavrinvpn

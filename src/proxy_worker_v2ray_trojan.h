#pragma once

#include <QObject>

#include <string>

#include "proxy_worker.h"

namespace tavrinvpn {

// The workers of the trojan protocol.
class ProxyWorkerV2rayTrojan : public ProxyWorker {
 public:
  ProxyWorkerV2rayTrojan(ProxyProfile profile, QObject* parent);

  std::string GetProtocol() override;
};

}  // namespace tavrinvpn

#pragma once

#include "proxy_worker.h"

#include <QObject>

#include <string>

namespace tavrinvpn {

// The workers of the trojan protocol.
class ProxyWorkerV2rayTrojan : public ProxyWorker {
 public:
  ProxyWorkerV2rayTrojan(ProxyProfile profile, QObject* parent);

  std::string GetProtocol() override;
};

}  // namespace tavrinvpn

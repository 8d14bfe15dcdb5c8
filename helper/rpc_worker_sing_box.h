#pragma once

#include "rpc/rpc_worker.h"

namespace httplib {

// "/tun-mode": op "run" starts the TUN core with "exePath" and "configJson", op "stop" stops it.
class RpcWorkerSingBox : public RpcWorker {
 public:
  RpcWorkerSingBox();
  std::string Response(const nlohmann::json& request) override;
};

}  // namespace httplib

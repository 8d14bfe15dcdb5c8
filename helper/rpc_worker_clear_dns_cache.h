#pragma once

#include "rpc/rpc_worker.h"

namespace httplib {

// "/clear-dns-cache": flushes the system's DNS cache; always answers "OK".
class RpcWorkerClearDnsCache : public RpcWorker {
 public:
  RpcWorkerClearDnsCache();
  std::string Response(const nlohmann::json& request) override;
};

}  // namespace httplib

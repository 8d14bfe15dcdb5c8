#pragma once

#include "rpc/rpc_worker.h"

namespace httplib {

// "/get-keys", the one endpoint in plain text: makes a new receiving account and answers its
// keys as {"OIK":...,"OOT":...}.
class RpcWorkerGetKeys : public RpcWorker {
 public:
  RpcWorkerGetKeys();
  bool NeedEncrypt() override;
  std::string Response(const nlohmann::json& request) override;
};

}  // namespace httplib

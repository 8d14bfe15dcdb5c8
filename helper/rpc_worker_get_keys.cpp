/*
 * Serves "/get-keys" without encryption: it reads the OIK and OOT entries that MakeHeaders
 * produces and replies with both in a JSON object, using "" for a missing one.
 */
#include "rpc_worker_get_keys.h"

namespace httplib {

RpcWorkerGetKeys::RpcWorkerGetKeys() : RpcWorker("/get-keys") {}

bool RpcWorkerGetKeys::NeedEncrypt() { return false; }

std::string RpcWorkerGetKeys::Response(const nlohmann::json&) {
  Headers headers = MakeHeaders();
  auto oik = headers.find("OIK");
  auto oot = headers.find("OOT");
  // ordered_json keeps insertion order, so the reply always lists "OIK" before "OOT".
  nlohmann::ordered_json reply;
  reply["OIK"] = oik != headers.end() ? oik->second : "";
  reply["OOT"] = oot != headers.end() ? oot->second : "";
  return reply.dump();
}

}  // namespace httplib

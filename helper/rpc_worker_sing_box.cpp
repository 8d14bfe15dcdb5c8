/*
 * Handles "/tun-mode". "stop" always stops the runner. "run" starts the TUN core only after
 * TunCorePath accepts the executable and TunConfigAccepted accepts the configuration. Any other op
 * gets an error text that names it.
 */
#include "rpc_worker_sing_box.h"

#include "sing_box_runner.h"
#include "tun_config_check.h"
#include "tun_core_path.h"

namespace httplib {

RpcWorkerSingBox::RpcWorkerSingBox() : RpcWorker("/tun-mode") {}

std::string RpcWorkerSingBox::Response(const nlohmann::json& request) {
  std::string op = GetStr(request, "op");
  if (op.empty()) return "Param Empty: op";
  if (op == "stop") {
    SingBoxRunner::Stop();
    return "OK";
  }
  if (op == "run") {
    // The canonical path that TunCorePath returns is what gets started, so the runner never sees
    // the caller's own spelling of the path.
    std::string exePath = TunCorePath(GetStr(request, "exePath"));
    if (exePath.empty()) return "Param Error: exePath";
    std::string configJson = GetStr(request, "configJson");
    if (!TunConfigAccepted(configJson)) return "Param Error: configJson";
    SingBoxRunner::Start({{"exePath", exePath}, {"configJson", configJson}});
    return "OK";
  }
  return "Error op: " + op;
}

}  // namespace httplib

#include "proxy_worker_tunnel.h"

#include "base64.h"
#include "core_stdin_line.h"
#include "scramble.h"

#include <cstring>
#include <utility>

namespace tavrinvpn {

ProxyWorkerTunnel::ProxyWorkerTunnel(ProxyProfile profile, QObject* parent)
    : ProxyWorkerShadowsocks(std::move(profile), parent) {}

void ProxyWorkerTunnel::Start() {
  started_ = true;
  running_ = true;
  const unsigned long scrambled = Ip2IntSimpleEncrypt(profile_.ip.c_str());
  std::string decoded;
  try {
    decoded = Base64Decode(profile_.stamp);
  } catch (const std::string&) {
    // Without its key the core cannot reach the node: a failed start, not a silent one.
    started_ = false;
    running_ = false;
    return;
  }
  const std::string keyText(decoded.c_str());  // the key text ends at the first zero byte
  const std::string line = MakeCountedLine(
      MakeTunnelArguments(profile_, keyText, scrambled, DoubleQuote(profile_.bt_acl_path)));
  StartWithStdinLine(profile_.tunnel_exe_path, line);
}

}  // namespace tavrinvpn

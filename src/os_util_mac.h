#pragma once

#include "os_util.h"

#include <functional>
#include <string>
#include <vector>

namespace tavrinvpn {

// The platform layer on macOS: system tools for the device identity and the proxy settings.
class OsUtilMac : public OsUtil {
 public:
  OsUtilMac(int socksPort, const std::string& appDir);

  BindDevice GetLocalDevice() override;
  void SetSocksProxyAgent(bool on, int port) override;
  void SetWebProxyAgent(bool on, int port) override;
  std::string GetBridge() override;
  std::string GetTunnel() override;
  std::string GetObfs() override;
  // One listing of the services; each service gets its web commands, then its SOCKS commands.
  void SetProxyAgents(bool on, int webPort, int socksPort) override;

  // The same switches for one network service.
  void SetSocksProxyAgent(bool on, int port, const std::string& service);
  void SetWebProxyAgent(bool on, int port, const std::string& service);

 private:
  // The network services exactly as networksetup lists them, one per non-empty line below
  // its heading.
  std::vector<std::string> ListNetworkServices();
  // Lists the services once and runs `commands` for each of them, a few services at a time.
  void ForEveryService(const std::function<void(const std::string&)>& commands);

  int socksPort_;
  std::string appDir_;
};

}  // namespace tavrinvpn

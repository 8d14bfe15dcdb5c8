#pragma once

#include "bind_device.h"
#include "proxy_profile.h"

#include <QNetworkProxy>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace tavrinvpn {

class ProxyWorker;

// The client's view of the operating system. Objects are only made as a concrete platform class
// through std::make_shared and held by std::shared_ptr<OsUtil>, whose control block destroys
// them as that class; hence no virtual destructor here.
class OsUtil {
 public:
  // This computer as a device of the account.
  virtual BindDevice GetLocalDevice() = 0;
  // Point the SOCKS proxy of every network service at 127.0.0.1:port, or switch it off.
  virtual void SetSocksProxyAgent(bool on, int port) = 0;
  // Point the web and secure web proxies of every network service at 127.0.0.1:port, or off.
  virtual void SetWebProxyAgent(bool on, int port) = 0;
  // Paths of the bridge, tunnel and obfuscation cores in the application directory.
  virtual std::string GetBridge() = 0;
  virtual std::string GetTunnel() = 0;
  virtual std::string GetObfs() = 0;
  // Kills cores of ours left running by an earlier run.
  virtual void TerminateDaemons();
  // Addresses that never go through the system proxy.
  virtual std::string GetBypassDomains();
  // The workers of the profile's protocol, in start order; empty for an unknown protocol.
  virtual std::vector<std::shared_ptr<ProxyWorker>> GetProxyWorker(ProxyProfile profile,
                                                                   QObject* parent);
  virtual QNetworkProxy::ProxyType GetNetworkProxyType4ProxyChecker();
  virtual QNetworkProxy::ProxyType GetNetworkProxyType4LocalInfoChecker();
  // Both switches above as one: the web and secure web proxies at 127.0.0.1:webPort and the
  // SOCKS proxy at 127.0.0.1:socksPort, or all of them off. Here simply web, then SOCKS; a
  // platform that can do both in one pass over the services does so.
  virtual void SetProxyAgents(bool on, int webPort, int socksPort);

  // The proxy for the geolocation requests: always direct, never through our own connection.
  QNetworkProxy GetNetworkProxy4LocalInfoChecker();

 protected:
  OsUtil() = default;
  ~OsUtil() = default;
  OsUtil(const OsUtil&) = default;
  OsUtil& operator=(const OsUtil&) = default;
};

}  // namespace tavrinvpn

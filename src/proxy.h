#pragma once

#include "os_util.h"
#include "proxy_profile.h"
#include "proxy_worker.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace tavrinvpn {

// The one connection of the client: the workers of a profile and the system proxy switches.
class Proxy {
 public:
  explicit Proxy(std::shared_ptr<OsUtil> osUtil);

  // Stops a running connection and starts every worker that applies to the profile; when that
  // succeeds outside TUN mode it points the system web and SOCKS proxies at the local ports,
  // otherwise it switches them off. `parent` owns the workers' process objects.
  bool Connect(ProxyProfile profile, QObject* parent);
  // Switches the system proxies off and stops a running connection.
  void Disconnect();
  bool IsRunning();
  // The server address of the last profile given to Connect.
  std::string GetConnectedHost();

 private:
  void SwitchSystemProxiesOff();
  // Stops a running connection's workers in the reverse order of starting and releases them.
  void StopWorkers();

  ProxyProfile profile_;
  std::vector<std::shared_ptr<ProxyWorker>> proxyWorkers_;
  std::shared_ptr<ProxyWorker> activeWorker_;
  std::shared_ptr<OsUtil> osUtil_;
};

}  // namespace tavrinvpn

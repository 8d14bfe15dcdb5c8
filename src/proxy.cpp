#include "proxy.h"

#include <utility>

namespace tavrinvpn {

Proxy::Proxy(std::shared_ptr<OsUtil> osUtil) : osUtil_(std::move(osUtil)) {}

bool Proxy::Connect(ProxyProfile profile, QObject* parent) {
  // The system proxies stay as they are while the cores change: a connection that succeeds
  // outside TUN mode points them at its own ports anyway, and every other outcome switches
  // them off at the end. Switching them off first would only delay the new cores.
  StopWorkers();
  activeWorker_.reset();
  profile_ = std::move(profile);
  proxyWorkers_ = osUtil_->GetProxyWorker(profile_, parent);

  bool allStarted = true;
  for (const auto& worker : proxyWorkers_) {
    if (!worker->IsHit()) continue;
    if (!activeWorker_) activeWorker_ = worker;
    worker->Start();
    // A worker that could not even launch its core leaves the connection unusable.
    if (!worker->running_) allStarted = false;
  }
  const bool connected = activeWorker_ && activeWorker_->running_ && allStarted;
  if (connected && profile_.proxy_mode != kProxyModeTun) {
    osUtil_->SetProxyAgents(true, profile_.http_port, profile_.socks_port);
  } else {
    SwitchSystemProxiesOff();
  }
  return connected;
}

void Proxy::Disconnect() {
  SwitchSystemProxiesOff();
  StopWorkers();
}

void Proxy::SwitchSystemProxiesOff() {
  osUtil_->SetProxyAgents(false, profile_.http_port, profile_.socks_port);
}

void Proxy::StopWorkers() {
  // A connection that is not running keeps its workers until the next Connect releases them.
  if (!IsRunning()) return;

  // Stop in the reverse order of starting; each worker goes as soon as it is stopped.
  for (auto it = proxyWorkers_.rbegin(); it != proxyWorkers_.rend(); ++it) {
    if ((*it)->IsHit()) (*it)->Stop();
    it->reset();
  }
  activeWorker_.reset();
  proxyWorkers_.clear();
}

bool Proxy::IsRunning() { return activeWorker_ && activeWorker_->running_; }

std::string Proxy::GetConnectedHost() { return profile_.ip; }

}  // namespace tavrinvpn

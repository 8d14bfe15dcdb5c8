#include "proxy_worker.h"

#include <utility>

namespace tavrinvpn {

ProxyWorker::ProxyWorker(ProxyProfile profile, QObject* parent)
    : started_(false),
      running_(false),
      profile_(std::move(profile)),
      coreProcess_(parent),
      writeTimeout_(30000) {}

// Every worker's destruction runs the base Stop, never an override: releasing a process worker
// kills its core, while the TUN-mode worker's own Stop (a request to the helper) is not sent.
ProxyWorker::~ProxyWorker() { ProxyWorker::Stop(); }

bool ProxyWorker::IsHit() { return profile_.GetProtocol() == GetProtocol(); }

void ProxyWorker::Stop() {
  if (running_) {
    try {
      coreProcess_.kill();
    } catch (...) {
      // Stopping never fails for the caller.
    }
  }
  started_ = false;
  running_ = false;
}

std::string ProxyWorker::DoubleQuote(const std::string& text) { return "\"" + text + "\""; }

}  // namespace tavrinvpn

#include "proxy_worker_obfs.h"

#include "core_stdin_line.h"

#include <utility>

namespace tavrinvpn {

ProxyWorkerObfs::ProxyWorkerObfs(ProxyProfile profile, QObject* parent)
    : ProxyWorkerShadowsocks(std::move(profile), parent) {}

bool ProxyWorkerObfs::IsHit() {
  return !profile_.obfs_exe_path.empty() && ProxyWorkerShadowsocks::IsHit();
}

void ProxyWorkerObfs::Start() {
  started_ = true;
  running_ = true;
  const std::string line = MakeCountedLine(MakeObfsArguments(profile_));
  StartWithStdinLine(profile_.obfs_exe_path, line);
}

}  // namespace tavrinvpn

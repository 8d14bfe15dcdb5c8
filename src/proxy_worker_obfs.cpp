#include "proxy_worker_obfs.h"

#include "core_stdin_line.h"

#include <QString>
#include <QStringList>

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
  // The arguments travel on standard input, so the core is started without any.
  coreProcess_.start(QString::fromStdString(profile_.obfs_exe_path), QStringList(),
                     QIODevice::ReadWrite);
  coreProcess_.waitForStarted(30000);
  coreProcess_.write(line.data(), static_cast<qint64>(line.size()));
  coreProcess_.waitForBytesWritten(writeTimeout_);
  coreProcess_.closeWriteChannel();
}

}  // namespace tavrinvpn

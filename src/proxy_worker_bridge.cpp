/*
 * Launches the bridge core as a child process with the profile's global configuration file, kept
 * in the foreground by its first argument.
 */
#include "proxy_worker_bridge.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace tavrinvpn {

ProxyWorkerBridge::ProxyWorkerBridge(ProxyProfile profile, QObject* parent)
    : ProxyWorkerShadowsocks(std::move(profile), parent) {}

void ProxyWorkerBridge::Start() {
  // The flags are set before the launch and nothing here revises them.
  started_ = true;
  running_ = true;
  coreProcess_.start(QString::fromStdString(profile_.bridge_exe_path),
                     {"--no-daemon", QString::fromStdString(profile_.bridge_global_conf_path)},
                     QIODevice::ReadWrite);
}

}  // namespace tavrinvpn

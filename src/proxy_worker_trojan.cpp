#include "proxy_worker_trojan.h"

#include "trojan_config.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace tavrinvpn {

ProxyWorkerTrojan::ProxyWorkerTrojan(ProxyProfile profile, QObject* parent)
    : ProxyWorkerV2rayTrojan(std::move(profile), parent) {}

bool ProxyWorkerTrojan::IsHit() { return profile_.proxy_mode != kProxyModeTun; }

void ProxyWorkerTrojan::Start() {
  started_ = true;
  running_ = true;
  const std::string config = MakeTrojanConfigJson(profile_);
  const std::string corePath = profile_.GetExePath() + "/TavrinVPNConfusionT";
  // Program and arguments apart: a path with blanks stays one program name, and the core gets
  // no command-line arguments.
  coreProcess_.start(QString::fromStdString(corePath), QStringList(), QIODevice::ReadWrite);
  const std::string line = MakeTrojanStdinLine(corePath, config);
  coreProcess_.write(line.data(), static_cast<qint64>(line.size()));
  // The core prints a line once it is up; its output is not needed otherwise.
  coreProcess_.waitForReadyRead(5000);
  coreProcess_.readAll();
}

}  // namespace tavrinvpn

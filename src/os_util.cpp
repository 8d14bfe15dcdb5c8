#include "os_util.h"

#include "proxy_worker_bridge.h"
#include "proxy_worker_bridge_trojan.h"
#include "proxy_worker_obfs.h"
#include "proxy_worker_sing_box.h"
#include "proxy_worker_trojan.h"
#include "proxy_worker_tunnel.h"
#include "spawned_tool.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace tavrinvpn {

namespace {

// Escapes the characters that are special in an extended regular expression.
std::string EscapeRegex(const std::string& text) {
  std::string out;
  for (char c : text) {
    // For example, "/Apps/a.b" becomes "/Apps/a\.b", so the dot matches only a literal dot.
    if (std::string("\\.[]()*+?{}|^$").find(c) != std::string::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

QString DirectoryOf(const std::string& path) {
  // "/a/b/core" gives "/a/b". A path without a slash gives an empty directory, so the first core's
  // path then starts at the root.
  size_t slash = path.rfind('/');
  return QString::fromStdString(slash == std::string::npos ? std::string() : path.substr(0, slash));
}

}  // namespace

void OsUtil::TerminateDaemons() {
  // Only processes whose program is one of our own cores in this application directory are
  // ours to kill: never the client, the helper (which owns the TUN core) or any other program
  // that merely mentions a similar name in its command line.
  const std::string dir = DirectoryOf(GetObfs()).toStdString();
  const std::vector<std::string> cores{dir + "/TavrinVPNConfusionT", GetObfs(), GetTunnel(),
                                       GetBridge()};
  std::string alternatives;
  for (const auto& core : cores) {
    if (!alternatives.empty()) alternatives += "|";
    alternatives += EscapeRegex(core);
  }
  // Anchoring at the start and requiring a space or the end makes "/d/core -c x" match. "/d/core2"
  // does not match, and neither does a command line where the path appears after other words.
  const std::string pattern = "^(" + alternatives + ")( |$)";
  // Compared as text with each pgrep line, so this process is never in the kill list.
  const QString ownPid = QString::number(QCoreApplication::applicationPid());

  const QString output = QString::fromStdString(
      RunSpawnedTool({"/usr/bin/pgrep", "-f", pattern}, kSystemToolTimeoutMs, true).output);

  std::vector<std::string> args{"/bin/kill", "-SIGKILL"};
  // SkipEmptyParts drops the empty entry after pgrep's final newline.
  for (const QString& entry : output.split('\n', Qt::SkipEmptyParts)) {
    if (entry != ownPid) args.push_back(entry.toStdString());
  }
  // When only "/bin/kill" and the signal remain, kill is not run.
  if (args.size() == 2) return;  // nothing left over
  RunSpawnedTool(args, kSystemToolTimeoutMs);
}

void OsUtil::SetProxyAgents(bool on, int webPort, int socksPort) {
  // Web proxies first, then SOCKS, each in its own call.
  SetWebProxyAgent(on, webPort);
  SetSocksProxyAgent(on, socksPort);
}

std::string OsUtil::GetBypassDomains() {
  // A space-separated list: link-local, loopback and unique-local IPv6, the 192.168 and 10 private
  // ranges, IPv4 loopback and localhost.
  return "FE80::/64 127.0.0.1 ::1 FD00::/8 192.168.0.0/16 10.0.0.0/8 localhost";
}

std::vector<std::shared_ptr<ProxyWorker>> OsUtil::GetProxyWorker(ProxyProfile profile,
                                                                 QObject* parent) {
  const std::string protocol = profile.GetProtocol();
  // The protocol is compared exactly, so "trojan" and "ss" each get three workers and any other
  // text gets none.
  if (protocol == "trojan") {
    return {std::make_shared<ProxyWorkerTrojan>(profile, parent),
            std::make_shared<ProxyWorkerBridgeTrojan>(profile, parent),
            std::make_shared<ProxyWorkerSingBox>(profile, parent)};
  }
  if (protocol == "ss") {
    return {std::make_shared<ProxyWorkerObfs>(profile, parent),
            std::make_shared<ProxyWorkerTunnel>(profile, parent),
            std::make_shared<ProxyWorkerBridge>(profile, parent)};
  }
  return {};
}

QNetworkProxy::ProxyType OsUtil::GetNetworkProxyType4ProxyChecker() {
  // The proxy checker reaches the node through a local SOCKS5 proxy.
  return QNetworkProxy::Socks5Proxy;
}

QNetworkProxy::ProxyType OsUtil::GetNetworkProxyType4LocalInfoChecker() {
  return QNetworkProxy::NoProxy;
}

QNetworkProxy OsUtil::GetNetworkProxy4LocalInfoChecker() {
  QNetworkProxy proxy;
  // The type comes from the virtual getter, so a platform override changes it. Host and port stay
  // unset, since NoProxy uses neither.
  proxy.setType(GetNetworkProxyType4LocalInfoChecker());
  return proxy;
}

}  // namespace tavrinvpn

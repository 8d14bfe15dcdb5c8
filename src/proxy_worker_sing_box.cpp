/*
 * Builds a configuration for the packet-level TUN core and hands it to the helper program over
 * encrypted requests instead of launching a process. Start fetches fresh receiving keys, sends
 * "run" with the core's path and the compact JSON, and marks the worker running only on an "OK"
 * reply; Stop sends "stop" with empty fields. Only the trojan outbound draws on the profile's
 * option maps; the DNS, inbound and route parts are fixed.
 */
#include "proxy_worker_sing_box.h"

#include "rpc_worker_sing_box.h"

#include <QJsonDocument>

#include <utility>

namespace tavrinvpn {

namespace {

// Reads an option without inserting it; a missing key yields the type's default: "" for text, 0
// for a port, false for a switch.
template <typename T>
T Lookup(const std::map<std::string, T>& options, const std::string& key) {
  auto it = options.find(key);
  return it == options.end() ? T() : it->second;
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ProxyWorkerSingBox::ProxyWorkerSingBox(ProxyProfile profile, QObject* parent)
    : ProxyWorkerV2rayTrojan(std::move(profile), parent) {}

// Overrides the protocol test entirely, so this worker joins TUN-mode connections of any protocol
// and no others.
bool ProxyWorkerSingBox::IsHit() { return profile_.proxy_mode == kProxyModeTun; }

void ProxyWorkerSingBox::Start() {
  const std::string exe = profile_.GetExePath() + "/TavrinVPNConfusionS";
  // On refusal both flags stay false, so Proxy::Connect sees a failed connection and switches the
  // system proxies off.
  if (RunCmd("run", exe, MakeConfigJson())) {
    started_ = true;
    running_ = true;
  }
}

void ProxyWorkerSingBox::Stop() {
  // A worker that never started sends nothing.
  if (!running_) return;
  // The reply is not checked: the flags are cleared whether or not the helper confirmed.
  RunCmd("stop", "", "");
  started_ = false;
  running_ = false;
}

bool ProxyWorkerSingBox::RunCmd(const std::string& op, const std::string& exePath,
                                const std::string& configJson) {
  try {
    // "run" carries the node's password: while the helper is down another local program may
    // listen on its port, so this exchange talks only to one of the superuser or this user.
    const bool secret = op == "run";
    std::string identityKey;
    std::string oneTimeKey;
    GetOlmKey(identityKey, oneTimeKey, secret);
    // A failed fetch leaves the keys as they were, empty here, so the request is refused without
    // anything being sent.
    if (identityKey.empty()) return false;
    QJsonObject request{
        {"op", Text(op)}, {"exePath", Text(exePath)}, {"configJson", Text(configJson)}};
    const std::string body = QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString();
    httplib::RpcWorkerSingBox endpoint;
    if (secret) endpoint.RequireTrustedListener();
    // Any reply other than exactly "OK", an empty one included, counts as a refusal.
    return endpoint.Call(body, identityKey, oneTimeKey) == "OK";
  } catch (...) {
    // The Olm layer throws by pointer; every failure of the exchange is a refused request.
    return false;
  }
}

std::string ProxyWorkerSingBox::MakeConfigJson() {
  // The four top-level parts come from separate builders; only the outbounds depend on the
  // profile.
  QJsonObject config{{"dns", MakeDns()},
                     {"inbounds", MakeInbounds()},
                     {"outbounds", MakeOutbounds()},
                     {"route", MakeRoute()}};
  return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject ProxyWorkerSingBox::MakeDns() {
  // The server tags named by these rules must match those in the server list below, and the
  // rule_set tag must match one declared in MakeRoute.
  QJsonArray rules{QJsonObject{{"outbound", "any"}, {"server", "local"}},
                   QJsonObject{{"rule_set", "geolocation-!cn"}, {"server", "google"}}};
  QJsonArray servers{QJsonObject{{"address", "tls://8.8.8.8"}, {"tag", "google"}},
                     QJsonObject{{"address", "223.5.5.5"}, {"detour", "direct"}, {"tag", "local"}},
                     QJsonObject{{"address", "rcode://success"}, {"tag", "block"}}};
  return QJsonObject{{"rules", rules}, {"servers", servers}, {"strategy", "prefer_ipv4"}};
}

QJsonArray ProxyWorkerSingBox::MakeInbounds() {
  // A single TUN interface with one IPv4 and one IPv6 range is the only inbound.
  QJsonObject tun{{"address", QJsonArray{"172.19.0.1/30", "fdfe:dcba:9876::1/126"}},
                  {"auto_route", true},
                  {"interface_name", "utun91"},
                  {"sniff", true},
                  {"strict_route", false},
                  {"type", "tun"}};
  return QJsonArray{tun};
}

QJsonArray ProxyWorkerSingBox::MakeOutbounds() {
  const auto& str = profile_.str_params;
  // The same domain serves as the server address and as the TLS server name.
  const std::string domain = Lookup(str, "trojan_domain");
  QJsonObject trojan{{"password", Text(Lookup(str, "trojan_password"))},
                     {"server", Text(domain)},
                     {"server_port", Lookup(profile_.int_params, "trojan_port")},
                     {"tag", "trojan-out"},
                     {"tls", QJsonObject{{"enabled", true}, {"server_name", Text(domain)}}},
                     {"type", "trojan"}};
  // Multiplexing is added only when the switch is present and true; a missing switch reads as
  // false.
  if (Lookup(profile_.bool_params, "trojan_mux_enabled")) {
    trojan.insert("multiplex", QJsonObject{{"enabled", true}, {"padding", false}});
  }
  const std::string path = Lookup(str, "trojan_websocket_path");
  // The WebSocket transport needs both the switch and a non-empty path; either one alone leaves
  // the outbound without a transport entry.
  if (Lookup(profile_.bool_params, "trojan_websocket_enabled") && !path.empty()) {
    trojan.insert("transport", QJsonObject{{"path", Text(path)}, {"type", "ws"}});
  }
  // The trojan outbound is listed first; "direct" and "dns-out" are tags that the DNS servers and
  // route rules name.
  return QJsonArray{trojan, QJsonObject{{"tag", "direct"}, {"type", "direct"}},
                    QJsonObject{{"tag", "block"}, {"type", "block"}},
                    QJsonObject{{"tag", "dns-out"}, {"type", "dns"}}};
}

QJsonObject ProxyWorkerSingBox::MakeRoute() {
  // Both rule sets are binary files found by relative path; their tags are what the DNS rules name
  // in their rule_set field.
  QJsonArray ruleSets{QJsonObject{{"format", "binary"},
                                  {"path", "geositen.dat"},
                                  {"tag", "geolocation-!cn"},
                                  {"type", "local"}},
                      QJsonObject{{"format", "binary"},
                                  {"path", "geosite.dat"},
                                  {"tag", "geolocation-cn"},
                                  {"type", "local"}}};
  // DNS traffic goes to the DNS outbound, and private addresses go straight out through the direct
  // one.
  QJsonArray rules{QJsonObject{{"outbound", "dns-out"}, {"protocol", "dns"}},
                   QJsonObject{{"ip_is_private", true}, {"outbound", "direct"}}};
  return QJsonObject{{"auto_detect_interface", true}, {"rule_set", ruleSets}, {"rules", rules}};
}

}  // namespace tavrinvpn

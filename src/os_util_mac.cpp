#include "os_util_mac.h"

#include "shell.h"
#include "system_tool.h"

#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace tavrinvpn {

namespace {

// The sentence that networksetup prints above its list of services.
const char kListingHeading[] = "An asterisk (*) denotes that a network service is disabled.";

// How many services are switched at the same time.
constexpr size_t kServicesAtOnce = 8;

}  // namespace

OsUtilMac::OsUtilMac(int socksPort, const std::string& appDir)
    : socksPort_(socksPort), appDir_(appDir) {}

BindDevice OsUtilMac::GetLocalDevice() {
  std::string uuid =
      DoShell("ioreg -rd1 -c IOPlatformExpertDevice | awk '/IOPlatformUUID/ { print $3; }'");
  std::string id;
  for (char c : uuid) {
    if (c != '"' && c != '-') id.push_back(c);
  }
  return BindDevice(id, QSysInfo::prettyProductName().toStdString(), "4");
}

std::vector<std::string> OsUtilMac::ListNetworkServices() {
  std::string listing = RunSystemTool("networksetup", {"-listallnetworkservices"});
  std::vector<std::string> services;
  size_t start = 0;
  while (start <= listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(start, end - start);
    if (!line.empty() && line != kListingHeading) services.push_back(line);
    start = end + 1;
  }
  return services;
}

void OsUtilMac::ForEveryService(const std::function<void(const std::string&)>& commands) {
  const std::vector<std::string> services = ListNetworkServices();
  // Each service's commands run in their own order, the services side by side, though never
  // more than a few at once however long the listing: each one runs tools of its own. The
  // switch returns once every service is done, so it stays one synchronous step for its caller.
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < services.size(); i = next++) commands(services[i]);
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min(services.size(), kServicesAtOnce);
  for (size_t i = 1; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to spare: those already running and this one do the rest
    }
  }
  work();
  for (auto& helper : helpers) helper.join();
}

void OsUtilMac::SetSocksProxyAgent(bool on, int port) {
  ForEveryService([&](const std::string& service) { SetSocksProxyAgent(on, port, service); });
}

void OsUtilMac::SetWebProxyAgent(bool on, int port) {
  ForEveryService([&](const std::string& service) { SetWebProxyAgent(on, port, service); });
}

void OsUtilMac::SetProxyAgents(bool on, int webPort, int socksPort) {
  ForEveryService([&](const std::string& service) {
    SetWebProxyAgent(on, webPort, service);
    SetSocksProxyAgent(on, socksPort, service);
  });
}

// The service name comes from outside, so it travels as one argument and never through a
// shell; the bypass list is split into its entries as the tool expects them.
static std::vector<std::string> BypassArgs(const std::string& service, const std::string& list) {
  std::vector<std::string> args{"-setproxybypassdomains", service};
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(' ', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) args.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

void OsUtilMac::SetSocksProxyAgent(bool on, int port, const std::string& service) {
  RunSystemTool("networksetup", {"-setpassiveftp", service, "off"});
  if (on) {
    RunSystemTool("networksetup",
                  {"-setsocksfirewallproxy", service, "127.0.0.1", std::to_string(port)});
    RunSystemTool("networksetup", BypassArgs(service, GetBypassDomains()));
  } else {
    RunSystemTool("networksetup", {"-setsocksfirewallproxystate", service, "off"});
    RunSystemTool("networksetup", {"-setproxybypassdomains", service, "Empty"});
  }
}

void OsUtilMac::SetWebProxyAgent(bool on, int port, const std::string& service) {
  if (on) {
    RunSystemTool("networksetup", {"-setwebproxy", service, "127.0.0.1", std::to_string(port)});
    RunSystemTool("networksetup",
                  {"-setsecurewebproxy", service, "127.0.0.1", std::to_string(port)});
    RunSystemTool("networksetup", BypassArgs(service, GetBypassDomains()));
  } else {
    RunSystemTool("networksetup", {"-setwebproxystate", service, "off"});
    RunSystemTool("networksetup", {"-setsecurewebproxystate", service, "off"});
    RunSystemTool("networksetup", {"-setproxybypassdomains", service, "Empty"});
  }
}

std::string OsUtilMac::GetBridge() { return appDir_ + "/TavrinVPNBridge"; }

std::string OsUtilMac::GetTunnel() { return appDir_ + "/TavrinVPNTunnel"; }

std::string OsUtilMac::GetObfs() { return appDir_ + "/TavrinVPNConfusion"; }

}  // namespace tavrinvpn

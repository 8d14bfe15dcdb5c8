#include "config.h"
#include "engine_test_env.h"
#include "os_util_mac.h"
#include "proxy.h"
#include "proxy_worker_bridge.h"
#include "proxy_worker_bridge_trojan.h"
#include "proxy_worker_obfs.h"
#include "proxy_worker_sing_box.h"
#include "proxy_worker_trojan.h"
#include "proxy_worker_tunnel.h"
#include "system_tool.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QVariant>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <typeinfo>

namespace tavrinvpn {
namespace {

using enginetest::Networksetup;
using enginetest::ScopedEnv;
using enginetest::SwitchCalls;
using enginetest::Switches;
using enginetest::SwitchRecord;

// The line networksetup prints above the services; it must never be taken for a service.
const QString kHeading = "An asterisk (*) denotes that a network service is disabled.";
// The same seven entries SwitchCalls expects and GetBypassDomains joins with blanks.
const QStringList kBypass{"FE80::/64",      "127.0.0.1",  "::1",      "FD00::/8",
                          "192.168.0.0/16", "10.0.0.0/8", "localhost"};

TEST(OsUtilMac, DeviceIdIsThePlatformUuidWithoutQuotesAndDashes) {
  EnsureQtApp();
  // Expected as device_id with quotes and dashes dropped and letter case kept: "0A1b2C3d-4E5f-..."
  // becomes "0A1b2C3d4E5f...".
  ScopedEnv uuid("TAVRIN_IOREG_UUID", "0A1b2C3d-4E5f-6a7B-8c9D-0e1F2a3B4c5D");
  OsUtilMac os(12377, "/app");
  BindDevice device = os.GetLocalDevice();
  EXPECT_EQ(device.device_id, "0A1b2C3d4E5f6a7B8c9D0e1F2a3B4c5D");
  EXPECT_FALSE(device.device_name.empty());
  EXPECT_EQ(device.device_os, "4");
}

// Several services, one of them disabled: each switch lists them once and runs the commands of
// every listed service (not the heading), in their order per service.
TEST(OsUtilMac, SwitchingOnRunsTheCommandsOfEveryListedServiceInOrder) {
  EnsureQtApp();
  Networksetup ns;
  ns.SetServices({{"Wi-Fi", true},
                  {"USB LAN", false},
                  {"Ethernet", true},
                  {"Thunderbolt Bridge", true},
                  {"iPhone USB", true}});
  // The disabled service is listed, and its commands are run, under its starred name.
  const QStringList listed{"Wi-Fi", "*USB LAN", "Ethernet", "Thunderbolt Bridge", "iPhone USB"};
  OsUtilMac os(12377, "/app");
  os.SetSocksProxyAgent(true, 12377);
  os.SetWebProxyAgent(true, 10077);

  // Two separate calls make two switches, each with its own listing: SOCKS first, then web, as
  // they were called.
  EXPECT_EQ(Switches(ns.Calls()), (std::vector<SwitchRecord>{SwitchCalls(false, true, 12377, listed),
                                                             SwitchCalls(true, true, 10077, listed)}));
  for (const QStringList& call : ns.Calls()) EXPECT_FALSE(call.contains(kHeading));

  for (const QString name : {"Wi-Fi", "Ethernet", "Thunderbolt Bridge", "iPhone USB"}) {
    const QJsonObject service = ns.Service(name);
    for (const char* kind : {"web", "secureweb", "socks"}) {
      const QJsonObject proxy = service[kind].toObject();
      EXPECT_TRUE(proxy["enabled"].toBool()) << name.toStdString() << " " << kind;
      EXPECT_EQ(proxy["server"].toString(), "127.0.0.1");
      EXPECT_EQ(proxy["port"].toInt(), std::string(kind) == "socks" ? 12377 : 10077);
    }
    EXPECT_EQ(service["bypass"].toArray().toVariantList(), QVariant(kBypass).toList());
    // Switching SOCKS on also turns passive FTP off.
    EXPECT_FALSE(service["passiveftp"].toBool());
  }
  EXPECT_TRUE(ns.Service("USB LAN").isEmpty()) << "a disabled service is listed as *name";
}

// Every named service has its web and secure web proxies on at 10077, its SOCKS proxy on at
// 12377 and the bypass list set.
void ExpectProxiesOn(const Networksetup& ns, const QStringList& names) {
  for (const QString& name : names) {
    const QJsonObject service = ns.Service(name);
    for (const char* kind : {"web", "secureweb", "socks"}) {
      const QJsonObject proxy = service[kind].toObject();
      EXPECT_TRUE(proxy["enabled"].toBool()) << name.toStdString() << " " << kind;
      EXPECT_EQ(proxy["port"].toInt(), std::string(kind) == "socks" ? 12377 : 10077);
    }
    EXPECT_EQ(service["bypass"].toArray().toVariantList(), QVariant(kBypass).toList());
  }
}

// Web and SOCKS in one switch: one listing, and for each service exactly the commands of the
// web switch, then those of the SOCKS switch.
TEST(OsUtilMac, BothProxiesSwitchInOnePassAndSwitchingOffNeverMentionsThePort) {
  EnsureQtApp();
  Networksetup ns;
  ns.SetServices({{"Ethernet", true}, {"Wi-Fi", true}, {"Bluetooth PAN", true}});
  const QStringList listed{"Ethernet", "Wi-Fi", "Bluetooth PAN"};
  OsUtilMac os(12377, "/app");
  // SetProxyAgents does both proxies after a single listing.
  os.SetProxyAgents(true, 10077, 12377);
  EXPECT_EQ(Switches(ns.Calls()), enginetest::SwitchesOn(listed));
  ExpectProxiesOn(ns, listed);

  ns.ClearCalls();
  os.SetProxyAgents(false, 10077, 12377);
  // Switching off uses the "state off" commands and the "Empty" bypass list, so the port given
  // plays no part.
  EXPECT_EQ(Switches(ns.Calls()), enginetest::SwitchesOff(listed));
  for (const QString& name : listed) {
    const QJsonObject service = ns.Service(name);
    for (const char* kind : {"web", "secureweb", "socks"}) {
      EXPECT_FALSE(service[kind].toObject()["enabled"].toBool()) << name.toStdString() << kind;
    }
    EXPECT_TRUE(service["bypass"].toArray().isEmpty());
  }
}

// A worker that starts without a core, so that the holder switches as after a real connect.
class InstantWorker : public ProxyWorker {
 public:
  // The worker has no parent object and runs no process.
  InstantWorker(ProxyProfile profile, bool starts)
      : ProxyWorker(std::move(profile), nullptr), starts_(starts) {}
  std::string GetProtocol() override { return "instant"; }
  bool IsHit() override { return true; }
  // Both flags follow starts_, so setting it false makes a connect fail without any core.
  void Start() override { running_ = started_ = starts_; }

 private:
  bool starts_;
};

class InstantOsUtil : public OsUtilMac {
 public:
  InstantOsUtil() : OsUtilMac(12377, "/app") {}
  std::vector<std::shared_ptr<ProxyWorker>> GetProxyWorker(ProxyProfile profile,
                                                           QObject*) override {
    // Every protocol gets the same single worker; starts is read at each call, so changing it
    // affects the next connect.
    return {std::make_shared<InstantWorker>(profile, starts)};
  }
  bool starts = true;
};

// Every step of the connection holder lists the services once, whatever it switches.
TEST(OsUtilMac, EachConnectAndDisconnectListsTheServicesOnce) {
  EnsureQtApp();
  Networksetup ns;
  ns.SetServices(
      {{"Wi-Fi", true}, {"USB LAN", false}, {"Ethernet", true}, {"Bluetooth PAN", true}});
  const QStringList listed{"Wi-Fi", "*USB LAN", "Ethernet", "Bluetooth PAN"};
  auto os = std::make_shared<InstantOsUtil>();
  Proxy proxy(os);
  ProxyProfile profile;
  profile.proxy_mode = kProxyModeGlobal;
  profile.http_port = 10077;
  profile.socks_port = 12377;

  struct Step {
    const char* name;
    std::function<void()> run;
    bool on;
  };
  // Each step must list the services once and make one whole on or off switch: a reconnect
  // switches on again with no off first, and a failed connect switches off.
  const Step steps[] = {
      {"start-up reset", [&] { proxy.Disconnect(); }, false},
      {"connect", [&] { ASSERT_TRUE(proxy.Connect(profile, nullptr)); }, true},
      {"reconnect", [&] { ASSERT_TRUE(proxy.Connect(profile, nullptr)); }, true},
      {"disconnect", [&] { proxy.Disconnect(); }, false},
      {"failed connect",
       [&] {
         // Set before Connect so that this connect's worker fails to start.
         os->starts = false;
         ASSERT_FALSE(proxy.Connect(profile, nullptr));
       },
       false},
      {"disconnect after failure", [&] { proxy.Disconnect(); }, false},
  };
  for (const Step& step : steps) {
    ns.ClearCalls();
    step.run();
    const std::vector<QStringList> calls = ns.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), QStringList{"-listallnetworkservices"}), 1)
        << step.name;
    EXPECT_EQ(Switches(calls),
              step.on ? enginetest::SwitchesOn(listed) : enginetest::SwitchesOff(listed))
        << step.name;
  }
}

// A networksetup that holds each service's first command until another service's command has
// started too (or ten seconds have passed), and notes which happened.
TEST(OsUtilMac, ServicesAreSwitchedSideBySide) {
  EnsureQtApp();
  QTemporaryDir bin;
  const QString log = bin.filePath("met.log");
  {
    QFile tool(bin.filePath("networksetup"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // The listing prints the heading and services A, B and C. Any other call marks its service as
    // started, and a repeated call for a service exits at once; the first call waits up to 100
    // tenths of a second for at least two markers, then logs "met" or "alone".
    tool.write("#!/bin/sh\n"
               "D='" + bin.path().toUtf8() + "'\n"
               "if [ \"$1\" = -listallnetworkservices ]; then\n"
               "  printf '%s\\n' '" + kHeading.toUtf8() + "' A B C; exit 0\n"
               "fi\n"
               "[ -e \"$D/started-$2\" ] && exit 0\n"
               "touch \"$D/started-$2\"\n"
               "i=0\n"
               "while [ $i -lt 100 ]; do\n"
               "  if [ $(ls \"$D\" | grep -c '^started-') -ge 2 ]; then\n"
               "    echo \"$2 met\" >> \"$D/met.log\"; exit 0\n"
               "  fi\n"
               "  sleep 0.1; i=$((i+1))\n"
               "done\n"
               "echo \"$2 alone\" >> \"$D/met.log\"\n");
  }
  // Owner-only read and execute is enough for the test to run it.
  QFile::setPermissions(bin.filePath("networksetup"), QFile::ReadOwner | QFile::ExeOwner);
  // Putting the directory first on PATH makes OsUtilMac run this script.
  ScopedEnv path("PATH", bin.path() + ":" + qgetenv("PATH"));
  OsUtilMac os(12377, "/app");
  const std::pair<const char*, std::function<void()>> switches[] = {
      {"web", [&] { os.SetWebProxyAgent(false, 0); }},
      {"web and SOCKS", [&] { os.SetProxyAgents(false, 0, 0); }},
  };
  for (const auto& [name, run] : switches) {
    // Markers and log are cleared so the second switch starts from nothing.
    for (const QString& file : QDir(bin.path()).entryList({"started-*", "met.log"})) {
      QFile::remove(bin.filePath(file));
    }
    run();
    QStringList lines =
        QString::fromUtf8(enginetest::ReadFile(log)).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    // "met" for every service means each service's first command overlapped another's, which
    // switching one service after another would not give.
    EXPECT_EQ(lines, (QStringList{"A met", "B met", "C met"})) << name;
  }
}

// A listing far longer than any machine's: every service still gets exactly its commands and
// settings, while only a few tools run at once. The networksetup here counts the runs under way
// around each call of the stand-in.
TEST(OsUtilMac, AVeryLongListingIsSwitchedWholeAFewServicesAtATime) {
  EnsureQtApp();
  Networksetup ns;
  QStringList listed;
  std::vector<std::pair<QString, bool>> services;
  // Forty services, all enabled.
  for (int i = 1; i <= 40; ++i) {
    listed << QString("Service %1").arg(i);
    services.push_back({listed.back(), true});
  }
  ns.SetServices(services);
  // Found before the wrapper's directory is put in front of PATH, so the wrapper can pass each
  // call on to it.
  const QString real = QStandardPaths::findExecutable("networksetup");
  ASSERT_FALSE(real.isEmpty());
  QTemporaryDir bin;
  // Each run marks itself by its process id, appends how many runs are marked at that moment,
  // calls the tool it wraps with the same arguments, removes its mark and exits with the wrapped
  // tool's code.
  enginetest::WriteFile(bin.filePath("networksetup"),
                        ("#!/bin/sh\n"
                         "D='" + bin.path() + "'\n"
                         "touch \"$D/running-$$\"\n"
                         "ls \"$D\" | grep -c '^running-' >> \"$D/counts\"\n"
                         "'" + real + "' \"$@\"; code=$?\n"
                         "rm -f \"$D/running-$$\"\n"
                         "exit $code\n")
                            .toUtf8());
  QFile::setPermissions(bin.filePath("networksetup"), QFile::ReadOwner | QFile::ExeOwner);
  ScopedEnv path("PATH", bin.path() + ":" + qgetenv("PATH"));
  OsUtilMac os(12377, "/app");
  os.SetProxyAgents(true, 10077, 12377);

  EXPECT_EQ(Switches(ns.Calls()), enginetest::SwitchesOn(listed));
  ExpectProxiesOn(ns, listed);
  int most = 0;
  for (const QByteArray& count : enginetest::ReadFile(bin.filePath("counts")).split('\n')) {
    if (!count.isEmpty()) most = std::max(most, count.toInt());
  }
  // At least two runs at once means the services still overlap.
  EXPECT_GE(most, 2) << "the services are still switched side by side";
  // At most eight at once, though forty services are listed.
  EXPECT_LE(most, 8) << "but not all forty at once";
}

TEST(OsUtilMac, ServiceNamesWithShellSyntaxAreOnlyNames) {
  EnsureQtApp();
  QTemporaryDir scratch;
  const QString marker = scratch.filePath("ran");
  // Quotes, command substitution, backticks and a semicolon: any of them run through a shell would
  // create the marker file.
  const QString names[] = {"Q\"uote's", "Sub $(touch " + marker + ")",
                           "Tick `touch " + marker + "`", "Semi; touch " + marker};
  Networksetup ns;
  ns.SetServices({{names[0], true}, {names[1], true}, {names[2], true}, {names[3], true}});
  OsUtilMac os(12377, "/app");
  os.SetWebProxyAgent(true, 10077);
  os.SetSocksProxyAgent(true, 12377);

  // The marker exists only if some part of a name was run as a command.
  EXPECT_FALSE(QFile::exists(marker)) << "no part of a service name may run as a command";
  for (const QString& name : names) {
    const QJsonObject service = ns.Service(name);
    EXPECT_TRUE(service["web"].toObject()["enabled"].toBool()) << name.toStdString();
    EXPECT_TRUE(service["socks"].toObject()["enabled"].toBool()) << name.toStdString();
  }
}

TEST(OsUtilMac, CorePathsLieInTheApplicationDirectory) {
  // A directory with blanks: each core path is the directory, a slash and the core's name.
  OsUtilMac os(12377, "/Applications/Tavrin VPN.app/Contents/MacOS");
  EXPECT_EQ(os.GetBridge(), "/Applications/Tavrin VPN.app/Contents/MacOS/TavrinVPNBridge");
  EXPECT_EQ(os.GetTunnel(), "/Applications/Tavrin VPN.app/Contents/MacOS/TavrinVPNTunnel");
  EXPECT_EQ(os.GetObfs(), "/Applications/Tavrin VPN.app/Contents/MacOS/TavrinVPNConfusion");
}

TEST(OsUtilMac, ConfigMakesAFreshOneFromTheBuildSettings) {
  // Restored right after both calls, before any check, so no other test sees the changed settings.
  const ConfigBase saved = Config::config_base_;
  Config::config_base_.exe_path = "/opt/tavrin";
  Config::config_base_.socks_port = 12377;
  std::shared_ptr<OsUtil> first = Config::GetOsUtil();
  std::shared_ptr<OsUtil> second = Config::GetOsUtil();
  Config::config_base_ = saved;
  // Each call builds a new object rather than handing back a shared one.
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetBridge(), "/opt/tavrin/TavrinVPNBridge");
  EXPECT_NE(dynamic_cast<OsUtilMac*>(first.get()), nullptr);
}

TEST(OsUtil, FixedAnswers) {
  OsUtilMac os(12377, "/app");
  EXPECT_EQ(os.GetBypassDomains(),
            "FE80::/64 127.0.0.1 ::1 FD00::/8 192.168.0.0/16 10.0.0.0/8 localhost");
  EXPECT_EQ(os.GetNetworkProxyType4ProxyChecker(), QNetworkProxy::Socks5Proxy);
  EXPECT_EQ(os.GetNetworkProxyType4LocalInfoChecker(), QNetworkProxy::NoProxy);
  EXPECT_EQ(os.GetNetworkProxy4LocalInfoChecker().type(), QNetworkProxy::NoProxy);
}

struct FactoryCase {
  const char* protocol;
  std::vector<const std::type_info*> workers;
};

TEST(OsUtil, FactoryGivesTheWorkersOfTheProtocolInStartOrder) {
  // Protocols are matched exactly: an empty name, another letter case, a trailing blank or an
  // unknown protocol give no workers.
  const FactoryCase cases[] = {
      {"trojan",
       {&typeid(ProxyWorkerTrojan), &typeid(ProxyWorkerBridgeTrojan), &typeid(ProxyWorkerSingBox)}},
      {"ss", {&typeid(ProxyWorkerObfs), &typeid(ProxyWorkerTunnel), &typeid(ProxyWorkerBridge)}},
      {"", {}},
      {"Trojan", {}},
      {"ss ", {}},
      {"vmess", {}},
  };
  OsUtilMac os(12377, "/app");
  QObject parent;
  for (const auto& c : cases) {
    ProxyProfile p;
    p.ip = "192.0.2.1";
    p.str_params["protocol"] = c.protocol;
    auto workers = os.GetProxyWorker(p, &parent);
    ASSERT_EQ(workers.size(), c.workers.size()) << c.protocol;
    for (size_t i = 0; i < workers.size(); ++i) {
      EXPECT_EQ(typeid(*workers[i]), *c.workers[i]) << c.protocol << " #" << i;
      EXPECT_EQ(workers[i]->profile_.ip, "192.0.2.1");
      // Each worker's core process is parented to the QObject given to the factory.
      EXPECT_EQ(workers[i]->coreProcess_.parent(), &parent);
    }
  }
}

// A copy of sleep under a given path, so that its command line starts with that path.
class Sleeper {
 public:
  // Copying the binary makes the program path in the process's command line the given path.
  Sleeper(const QString& path, const QStringList& args = {"600"},
          const QString& original = "/bin/sleep") {
    QFile::copy(original, path);
    QFile::setPermissions(path, QFile::permissions(original));
    process_.start(path, args);
    process_.waitForStarted();
  }
  ~Sleeper() {
    process_.kill();
    process_.waitForFinished();
  }
  // Still running and not finished within 200 ms, which gives a kill that was just sent time to
  // take effect.
  bool Alive() { return process_.state() == QProcess::Running && !process_.waitForFinished(200); }

 private:
  QProcess process_;
};

TEST(OsUtil, TerminateDaemonsKillsOnlyLeftOverCoresOfThisApplication) {
  EnsureQtApp();
  QTemporaryDir app;
  QTemporaryDir other;
  const QString dir = app.path();
  Sleeper trojan(dir + "/TavrinVPNConfusionT");
  Sleeper obfs(dir + "/TavrinVPNConfusion");
  Sleeper tunnel(dir + "/TavrinVPNTunnel");
  // Extra arguments do not keep the bridge from being found.
  Sleeper bridge(dir + "/TavrinVPNBridge", {"--no-daemon", "600"});
  Sleeper helper(dir + "/TavrinVPNHelper");
  Sleeper client(dir + "/TavrinVPN");
  Sleeper tunCore(dir + "/TavrinVPNConfusionS");
  // A shell whose arguments name the tunnel path of this directory.
  Sleeper mention(other.path() + "/sh",
                  {"-c", "while :; do sleep 1; done", dir + "/TavrinVPNTunnel", "tavrin-vpn"},
                  "/bin/sh");
  Sleeper elsewhere(other.path() + "/TavrinVPNTunnel");

  OsUtilMac os(12377, dir.toStdString());
  os.TerminateDaemons();

  EXPECT_FALSE(trojan.Alive());
  EXPECT_FALSE(obfs.Alive());
  EXPECT_FALSE(tunnel.Alive());
  EXPECT_FALSE(bridge.Alive());
  EXPECT_TRUE(helper.Alive()) << "the helper is never ours to kill";
  EXPECT_TRUE(client.Alive());
  EXPECT_TRUE(tunCore.Alive()) << "the helper owns the TUN core";
  EXPECT_TRUE(mention.Alive()) << "a mention in the arguments is not a core";
  EXPECT_TRUE(elsewhere.Alive()) << "cores of another application directory are not ours";
}

TEST(OsUtil, TerminateDaemonsWithNothingLeftOverIsHarmless) {
  EnsureQtApp();
  QTemporaryDir app;
  // A directory name full of regex characters must match nothing and raise no error.
  OsUtilMac os(12377, app.path().toStdString() + "/with [regex] (chars).+");
  os.TerminateDaemons();
  SUCCEED();
}

}  // namespace
}  // namespace tavrinvpn

namespace tavrinvpn {
namespace {

// The stand-in answers as the real tool does, since the client reads its listing verbatim.
TEST(NetworksetupStandIn, WordsItsAnswersAsTheRealTool) {
  EnsureQtApp();
  Networksetup ns;
  ns.SetServices({{"Wi-Fi", true}, {"Thunderbolt Bridge", false}});
  // Runs the networksetup found on PATH and returns its standard output, with the exit code in
  // *code.
  auto run = [](const QStringList& args, int* code) {
    QProcess p;
    p.start("networksetup", args);
    p.waitForFinished();
    *code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
  };
  int code = -1;
  // The heading, then every service in order, the disabled one with its star.
  EXPECT_EQ(run({"-listallnetworkservices"}, &code), kHeading + "\nWi-Fi\n*Thunderbolt Bridge\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run({"-getsocksfirewallproxy", "Wi-Fi"}, &code),
            "Enabled: No\nServer: \nPort: 0\nAuthenticated Proxy Enabled: 0\n");
  run({"-setsecurewebproxy", "Wi-Fi", "127.0.0.1", "10077"}, &code);
  EXPECT_EQ(run({"-getsecurewebproxy", "Wi-Fi"}, &code),
            "Enabled: Yes\nServer: 127.0.0.1\nPort: 10077\nAuthenticated Proxy Enabled: 0\n");
  // The starred name is not accepted as a service, and the exit code is nonzero.
  EXPECT_EQ(run({"-getwebproxy", "*Thunderbolt Bridge"}, &code),
            "*Thunderbolt Bridge is not a recognized network service.\n"
            "** Error: The parameters were not valid.\n");
  EXPECT_NE(code, 0);
}

// Calls that come at once are each logged once, and every one's setting is kept.
TEST(NetworksetupStandIn, CallsAtTheSameTimeLoseNothing) {
  EnsureQtApp();
  Networksetup ns;
  const QStringList names{"A", "B", "C", "D", "E", "F"};
  std::vector<std::pair<QString, bool>> services;
  for (const QString& name : names) services.push_back({name, true});
  ns.SetServices(services);
  std::vector<std::thread> threads;
  // Eighteen calls at once: three kinds of proxy for each of six services.
  for (int i = 0; i < names.size(); ++i) {
    for (const std::string kind : {"-setwebproxy", "-setsecurewebproxy", "-setsocksfirewallproxy"}) {
      threads.emplace_back([kind, i, &names] {
        RunSystemTool("networksetup", {kind, names[i].toStdString(), "127.0.0.1",
                                       std::to_string(1000 + i)});
      });
    }
  }
  for (auto& t : threads) t.join();
  // One log line for each call, none lost or doubled.
  EXPECT_EQ(ns.Calls().size(), threads.size());
  for (int i = 0; i < names.size(); ++i) {
    const QJsonObject service = ns.Service(names[i]);
    for (const char* kind : {"web", "secureweb", "socks"}) {
      // Every kind of proxy keeps its own service's port, 1000 plus the service's index.
      EXPECT_EQ(service[kind].toObject()["port"].toInt(), 1000 + i) << i << kind;
    }
  }
}

}  // namespace
}  // namespace tavrinvpn

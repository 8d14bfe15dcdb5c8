// End to end on loopback: the client's workers start the core stand-ins, which hand over to
// Debian's cores; requests through the local web and SOCKS ports reach a local web server
// through the stand-in node.
#include "engine_test_env.h"
#include "os_util_mac.h"
#include "proxy.h"
#include "scramble.h"

#include <gtest/gtest.h>

namespace tavrinvpn {
namespace {

using enginetest::CoreDir;
using enginetest::Networksetup;
using enginetest::PortAccepts;
using enginetest::Recorder;
using enginetest::StandinNode;
using enginetest::WaitUntil;
using enginetest::WebServer;

enum class Kind { kSsWithObfuscator, kSsDirect, kTrojan };

// The services as networksetup lists them below its heading.
const QStringList kListing{"Ethernet", "Wi-Fi", "*Bluetooth PAN"};

class EndToEndTest : public ::testing::Test {
 protected:
  // One node serves the whole suite; each SetUp only checks that it came up.
  static void SetUpTestSuite() { node_ = new StandinNode(); }
  static void TearDownTestSuite() {
    delete node_;
    node_ = nullptr;
  }

  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(node_->Up()) << node_->Output();
    ASSERT_TRUE(enginetest::WaitPortsFree({12377, 10077, 12378}));
    // Bluetooth PAN is disabled, so networksetup lists it as "*Bluetooth PAN", as kListing
    // expects.
    networksetup_.SetServices({{"Ethernet", true}, {"Wi-Fi", true}, {"Bluetooth PAN", false}});
  }

  void TearDown() override {
    proxy_.reset();  // releasing the workers kills whatever still runs
    WaitUntil([this] { return cores_.Running().empty(); }, 10000);
  }

  ProxyProfile Profile(Kind kind, ProxyMode mode) {
    ProxyProfile p;
    p.ip = node_->Str("ip");
    p.encryption = node_->Str("method");
    // The node's password goes in through StrObscure; the failing-connect test swaps in text that
    // is not base64.
    p.stamp = StrObscure(node_->Str("password"), true);
    p.socks_port = 12377;
    p.http_port = 10077;
    p.obfs_port = 12378;
    p.proxy_mode = mode;
    p.bt_acl_path = enginetest::ResourcePath("bt.acl");
    p.bridge_exe_path = os_->GetBridge();
    p.bridge_global_conf_path = enginetest::ResourcePath("tavrin-global-bridge.conf");
    p.tunnel_exe_path = os_->GetTunnel();
    // Cores start from this test's own copy of the application directory, which CoreDir::Running
    // looks for.
    p.str_params["exePath"] = cores_.Path();
    switch (kind) {
      case Kind::kSsWithObfuscator:
        p.ps_port = node_->Int("obfs_port");
        p.obfs_exe_path = os_->GetObfs();
        p.obfs = node_->Str("obfs");
        p.obfs_host = node_->Str("obfs_host");
        p.str_params["protocol"] = "ss";
        break;
      case Kind::kSsDirect:
        p.ps_port = node_->Int("ss_port");
        p.str_params["protocol"] = "ss";
        break;
      case Kind::kTrojan:
        p.ps_port = node_->Int("trojan_port");
        p.str_params["protocol"] = "trojan";
        p.str_params["trojan_domain"] = node_->Str("trojan_domain");
        p.str_params["trojan_password"] = node_->Str("trojan_password");
        p.int_params["trojan_port"] = node_->Int("trojan_port");
        break;
    }
    return p;
  }

  // Both local ports carry a request to a fresh web server through the node.
  void ExpectTrafficThroughTheNode(Kind kind) {
    // Up to 30 seconds for the cores to open both local ports before any request is sent.
    ASSERT_TRUE(WaitUntil([] { return PortAccepts(12377) && PortAccepts(10077); }, 30000));
    WebServer web;
    EXPECT_EQ(enginetest::CurlThrough("-x", "http://127.0.0.1:10077", web.Url()), WebServer::kPage);
    EXPECT_EQ(enginetest::CurlThrough("--socks5-hostname", "127.0.0.1:12377", web.Url()),
              WebServer::kPage);
    const QString destination = QString("127.0.0.1:%1").arg(web.Port());
    const char* log = kind == Kind::kTrojan ? "trojan" : "ss-server";
    // The node's server log is expected to name the web server's address once per request, so at
    // least twice.
    EXPECT_GE(node_->Log(log).count(destination), 2) << "both requests went through the node";
  }

  void ExpectSystemProxies(bool on) {
    for (const char* name : {"Ethernet", "Wi-Fi"}) {
      const QJsonObject service = networksetup_.Service(name);
      for (const char* kind : {"web", "secureweb", "socks"}) {
        const QJsonObject proxy = service[kind].toObject();
        EXPECT_EQ(proxy["enabled"].toBool(), on) << name << " " << kind;
        if (on) {
          EXPECT_EQ(proxy["server"].toString(), "127.0.0.1");
          // SOCKS points at 12377; web and secure web both at 10077.
          EXPECT_EQ(proxy["port"].toInt(), std::string(kind) == "socks" ? 12377 : 10077);
        }
      }
    }
  }

  void ExpectAllStopped() {
    // Our cores gone means their ports are given up (anything else may take them then).
    EXPECT_TRUE(WaitUntil([this] { return cores_.Running().empty(); }, 10000))
        << "no core is left running";
    ExpectSystemProxies(false);
  }

  static StandinNode* node_;
  Networksetup networksetup_;
  Recorder recorder_;
  CoreDir cores_;
  // Declared after cores_ so that cores_.Path() already exists when os_ is built; proxy_ shares
  // this OsUtil.
  std::shared_ptr<OsUtil> os_ = std::make_shared<OsUtilMac>(12377, cores_.Path());
  std::unique_ptr<Proxy> proxy_ = std::make_unique<Proxy>(os_);
};

StandinNode* EndToEndTest::node_ = nullptr;

struct Route {
  const char* name;
  Kind kind;
  ProxyMode mode;
  // Core names expected in starts.log, already in sorted order.
  QStringList starts;
};

TEST_F(EndToEndTest, EachRouteCarriesWebAndSocksTrafficAndDisconnectLeavesNothing) {
  // The trojan routes start no tunnel core, only the bridge and TavrinVPNConfusionT, in either
  // proxy mode.
  const Route routes[] = {
      {"ss through the obfuscator",
       Kind::kSsWithObfuscator,
       kProxyModeGlobal,
       {"TavrinVPNBridge", "TavrinVPNConfusion", "TavrinVPNTunnel"}},
      {"ss direct", Kind::kSsDirect, kProxyModeAuto, {"TavrinVPNBridge", "TavrinVPNTunnel"}},
      {"trojan", Kind::kTrojan, kProxyModeGlobal, {"TavrinVPNBridge", "TavrinVPNConfusionT"}},
      {"trojan auto", Kind::kTrojan, kProxyModeAuto, {"TavrinVPNBridge", "TavrinVPNConfusionT"}},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    // Each route sees only the starts of its own connect.
    QFile::remove(recorder_.Path() + "/starts.log");
    // Stops whatever the previous route left before connecting again.
    proxy_->Disconnect();
    networksetup_.ClearCalls();
    // Connect is expected to switch the system proxies on by itself, checked against the recorded
    // calls.
    ASSERT_TRUE(proxy_->Connect(Profile(route.kind, route.mode), nullptr));
    EXPECT_EQ(enginetest::Switches(networksetup_.Calls()), enginetest::SwitchesOn(kListing))
        << "a connect goes straight to switching the proxies on";
    EXPECT_TRUE(proxy_->IsRunning());
    // The cores start one after the other, but the stand-ins note their start concurrently.
    QStringList started = recorder_.Starts();
    started.sort();
    EXPECT_EQ(started, route.starts);
    ExpectSystemProxies(true);
    ExpectTrafficThroughTheNode(route.kind);

    networksetup_.ClearCalls();
    proxy_->Disconnect();
    EXPECT_FALSE(proxy_->IsRunning());
    EXPECT_EQ(enginetest::Switches(networksetup_.Calls()), enginetest::SwitchesOff(kListing));
    ExpectAllStopped();
  }
}

TEST_F(EndToEndTest, ConnectingAgainReplacesTheCoresOfTheFirstConnection) {
  ASSERT_TRUE(proxy_->Connect(Profile(Kind::kSsWithObfuscator, kProxyModeGlobal), nullptr));
  ASSERT_TRUE(WaitUntil([] { return PortAccepts(12378); }, 30000));
  networksetup_.ClearCalls();
  // A second Connect with no Disconnect between: the recorded calls show only an on switch, with
  // no off switch first.
  ASSERT_TRUE(proxy_->Connect(Profile(Kind::kTrojan, kProxyModeGlobal), nullptr));
  EXPECT_EQ(enginetest::Switches(networksetup_.Calls()), enginetest::SwitchesOn(kListing))
      << "the proxies go straight from the old cores to the new ones";
  // Running(core) matches processes whose program is exactly that core's path in this directory.
  EXPECT_TRUE(cores_.Running("TavrinVPNConfusion").empty())
      << "the obfuscator of the first connection is gone";
  EXPECT_TRUE(cores_.Running("TavrinVPNTunnel").empty());
  ExpectSystemProxies(true);
  ExpectTrafficThroughTheNode(Kind::kTrojan);
  proxy_->Disconnect();
  ExpectAllStopped();
}

TEST_F(EndToEndTest, UnusableKeyMaterialFailsTheConnectAndDisconnectCleansUp) {
  ProxyProfile p = Profile(Kind::kSsWithObfuscator, kProxyModeGlobal);
  // Key material that is not base64 makes Connect fail, after which only an off switch is
  // expected.
  p.stamp = "not base64!";
  networksetup_.ClearCalls();
  EXPECT_FALSE(proxy_->Connect(p, nullptr));
  EXPECT_EQ(enginetest::Switches(networksetup_.Calls()), enginetest::SwitchesOff(kListing));
  ExpectSystemProxies(false);
  proxy_->Disconnect();
  ExpectAllStopped();
}

}  // namespace
}  // namespace tavrinvpn

// Each process worker against the recording core stand-ins: what the core receives, and that
// stopping or releasing the worker ends the core.
#include "base64.h"
#include "core_stdin_line.h"
#include "engine_test_env.h"
#include "proxy_worker_bridge.h"
#include "proxy_worker_bridge_trojan.h"
#include "proxy_worker_obfs.h"
#include "proxy_worker_trojan.h"
#include "proxy_worker_tunnel.h"
#include "scramble.h"
#include "trojan_config.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace tavrinvpn {
namespace {

using enginetest::CoreDir;
using enginetest::PortAccepts;
using enginetest::Recorder;
using enginetest::WaitUntil;

// Turns an expected argument list into a QJsonArray so it compares directly with the recorded argv
// and exec JSON files.
QJsonArray Strings(const QStringList& items) { return QJsonArray::fromStringList(items); }

// Each test gets a fresh Recorder and CoreDir, so recordings and running cores from one test do
// not leak into the next.
class WorkerCoreTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureQtApp(); }

  ProxyProfile SsProfile(bool withObfuscator) {
    ProxyProfile p;
    p.ip = "198.51.100.7";
    p.ps_port = enginetest::FreePort();
    p.socks_port = enginetest::FreePort();
    p.obfs_port = enginetest::FreePort();
    p.encryption = "chacha20-ietf-poly1305";
    // The tunnel test base64-decodes this stamp into key text starting with '#', while ss-local is
    // expected to get the plain "node-password-1". The core therefore recovers the password from
    // the obscured form.
    p.stamp = StrObscure("node-password-1", true);
    p.obfs = "http";
    p.obfs_host = "cdn.example";
    p.bt_acl_path = enginetest::ResourcePath("bt.acl");
    p.tunnel_exe_path = cores_.Core("TavrinVPNTunnel");
    p.obfs_exe_path = withObfuscator ? cores_.Core("TavrinVPNConfusion") : "";
    p.str_params["protocol"] = "ss";
    return p;
  }

  // Polls for up to 10 s until no core started from cores_ is still running.
  bool CoresGone() {
    return WaitUntil([this] { return cores_.Running().empty(); }, 10000);
  }

  Recorder recorder_;
  CoreDir cores_;
};

TEST_F(WorkerCoreTest, ObfuscatorReceivesItsCountedLineAndRunsTheObfuscator) {
  ProxyProfile p = SsProfile(true);
  ProxyWorkerObfs worker(p, nullptr);
  ASSERT_TRUE(worker.IsHit());
  worker.Start();
  EXPECT_TRUE(worker.running_);
  ASSERT_TRUE(WaitUntil([&] { return PortAccepts(p.obfs_port); }, 20000));
  EXPECT_EQ(recorder_.Read("TavrinVPNConfusion.argv.json"), "[]") << "no command-line arguments";
  EXPECT_EQ(recorder_.Read("TavrinVPNConfusion.stdin").toStdString(),
            MakeCountedLine(MakeObfsArguments(p)));
  const QStringList expected{"/usr/bin/obfs-local",
                             "-s",
                             "198.51.100.7",
                             "-p",
                             QString::number(p.ps_port),
                             "-b",
                             "127.0.0.1",
                             "-l",
                             QString::number(p.obfs_port),
                             "--obfs",
                             "http",
                             "--obfs-host",
                             "cdn.example"};
  EXPECT_EQ(recorder_.ReadArray("TavrinVPNConfusion.exec.json"), Strings(expected));
  worker.Stop();
  EXPECT_FALSE(worker.running_);
  EXPECT_TRUE(CoresGone());
}

TEST_F(WorkerCoreTest, TunnelRecoversPasswordAndServerFromWhatItIsGiven) {
  for (bool withObfuscator : {false, true}) {
    ProxyProfile p = SsProfile(withObfuscator);
    auto worker = std::make_shared<ProxyWorkerTunnel>(p, nullptr);
    worker->Start();
    ASSERT_TRUE(worker->running_);
    ASSERT_TRUE(WaitUntil([&] { return PortAccepts(p.socks_port); }, 20000)) << withObfuscator;

    const std::string keyText = Base64Decode(p.stamp);
    EXPECT_EQ(recorder_.Read("TavrinVPNTunnel.stdin").toStdString(),
              MakeCountedLine(MakeTunnelArguments(p, keyText, Ip2IntSimpleEncrypt(p.ip.c_str()),
                                                  "\"" + p.bt_acl_path + "\"")));
    EXPECT_EQ(keyText.front(), '#') << "the key travels as the GFC text";
    QStringList expected{"/usr/bin/ss-local",
                         "-s",
                         withObfuscator ? "127.0.0.1" : "198.51.100.7",
                         "-p",
                         QString::number(withObfuscator ? p.obfs_port : p.ps_port),
                         "-b",
                         "127.0.0.1",
                         "-l",
                         QString::number(p.socks_port),
                         "-m",
                         "chacha20-ietf-poly1305",
                         "-k",
                         "node-password-1",
                         "-u",
                         "--acl",
                         QString::fromStdString(p.bt_acl_path)};
    EXPECT_EQ(recorder_.ReadArray("TavrinVPNTunnel.exec.json"), Strings(expected));
    // Dropping the last shared_ptr destroys the worker while its core runs; no Stop is called
    // first.
    worker.reset();  // releasing a running worker kills its core
    EXPECT_TRUE(CoresGone()) << withObfuscator;
  }
}

TEST_F(WorkerCoreTest, KeyMaterialThatIsNotBase64FailsTheTunnelStartCleanly) {
  // None of these stamps decode as base64. Start must neither throw nor mark the worker running or
  // started, and must leave its process not running.
  for (const char* stamp : {"abc", "ab c", "a=bc====", "@@@@"}) {
    ProxyProfile p = SsProfile(false);
    p.stamp = stamp;
    ProxyWorkerTunnel worker(p, nullptr);
    EXPECT_NO_THROW(worker.Start()) << stamp;
    EXPECT_FALSE(worker.running_) << stamp;
    EXPECT_FALSE(worker.started_) << stamp;
    EXPECT_EQ(worker.coreProcess_.state(), QProcess::NotRunning) << stamp;
  }
  // Across all four stamps, not one core was recorded as started.
  EXPECT_TRUE(recorder_.Starts().isEmpty()) << "nothing was launched";
}

TEST_F(WorkerCoreTest, BridgeGetsTheGlobalConfigurationAsItsArguments) {
  QTemporaryDir confDir;
  const int port = enginetest::FreePort();
  const QString conf = confDir.filePath("bridge.conf");
  // The bridge configuration listens on one free port and forwards to another. The test later
  // waits on the listen port, then checks that the bridge got only "--no-daemon" and the
  // configuration path.
  enginetest::WriteFile(conf, QString("listen-address 127.0.0.1:%1\nforward-socks5 / "
                                      "127.0.0.1:%2 .\n")
                                  .arg(port)
                                  .arg(enginetest::FreePort())
                                  .toUtf8());
  for (ProxyMode mode : {kProxyModeAuto, kProxyModeGlobal, kProxyModeTun}) {
    for (const char* protocol : {"ss", "trojan"}) {
      ProxyProfile p;
      p.proxy_mode = mode;
      p.str_params["protocol"] = protocol;
      p.bridge_exe_path = cores_.Core("TavrinVPNBridge");
      p.bridge_global_conf_path = conf.toStdString();
      // "ss" profiles use ProxyWorkerBridge and "trojan" profiles ProxyWorkerBridgeTrojan. Both
      // are checked in all three modes against the same configuration file.
      std::shared_ptr<ProxyWorker> worker =
          std::string(protocol) == "ss"
              ? std::shared_ptr<ProxyWorker>(std::make_shared<ProxyWorkerBridge>(p, nullptr))
              : std::make_shared<ProxyWorkerBridgeTrojan>(p, nullptr);
      // Neither bridge takes part in TUN mode: the TUN core alone carries the traffic there.
      const bool hit = mode != kProxyModeTun;
      EXPECT_EQ(worker->IsHit(), hit) << protocol << " " << mode;
      if (!hit) continue;
      worker->Start();
      EXPECT_TRUE(worker->running_);
      ASSERT_TRUE(WaitUntil([&] { return PortAccepts(port); }, 20000)) << protocol << mode;
      EXPECT_EQ(recorder_.ReadArray("TavrinVPNBridge.argv.json"), Strings({"--no-daemon", conf}));
      worker->Stop();
      // ASSERT rather than EXPECT, so a surviving bridge cannot answer on the port or overwrite
      // recordings in the next iteration.
      ASSERT_TRUE(CoresGone());
    }
  }
}

// A core runs for the whole session and may print all the time; the client reads none of it
// after start-up, so none of it may pile up in the client.
TEST_F(WorkerCoreTest, WhatACorePrintsIsNotKeptInTheClient) {
  QTemporaryDir dir;
  const QString done = dir.filePath("printed");
  const QString core = dir.filePath("chatty-core");
  // The script writes one million bytes to standard error and one million to standard output. It
  // then creates the marker file and sleeps, so the process is still running when the client's
  // buffers are checked.
  enginetest::WriteFile(core, QString("#!/bin/sh\n"
                                      "head -c 1000000 /dev/zero | tr '\\0' e >&2\n"
                                      "head -c 1000000 /dev/zero | tr '\\0' o\n"
                                      ": > '%1'\n"
                                      "exec sleep 60\n")
                                  .arg(done)
                                  .toUtf8());
  QFile::setPermissions(core, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ProxyProfile p;
  p.str_params["protocol"] = "ss";
  p.bridge_exe_path = core.toStdString();
  ProxyWorkerBridge worker(p, nullptr);
  worker.Start();
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(done); }, 20000));
  // Waits 300 ms with a predicate that is never true, letting output still in the pipes arrive.
  WaitUntil([] { return false; }, 300);  // whatever is still in the pipes arrives
  ASSERT_EQ(worker.coreProcess_.state(), QProcess::Running);
  // Both standard output and, after switching the read channel, standard error must hold nothing
  // buffered.
  EXPECT_EQ(worker.coreProcess_.bytesAvailable(), 0);
  worker.coreProcess_.setReadChannel(QProcess::StandardError);
  EXPECT_EQ(worker.coreProcess_.bytesAvailable(), 0);
  worker.Stop();
}

TEST_F(WorkerCoreTest, ObfuscatorAppliesOnlyWithItsCoreAndTheSsProtocol) {
  for (const char* protocol : {"ss", "trojan"}) {
    for (bool withObfuscator : {false, true}) {
      ProxyProfile p = SsProfile(withObfuscator);
      p.str_params["protocol"] = protocol;
      EXPECT_EQ(ProxyWorkerObfs(p, nullptr).IsHit(),
                withObfuscator && std::string(protocol) == "ss");
      EXPECT_EQ(ProxyWorkerTunnel(p, nullptr).IsHit(), std::string(protocol) == "ss");
    }
  }
}

// An "ss" profile has no TUN core: in TUN mode none of its cores may start, so that nothing
// reports a connection that carries no traffic.
TEST_F(WorkerCoreTest, ShadowsocksCoresTakeNoPartInTunMode) {
  // All paths are set in every mode, so TUN mode alone is what turns off all three workers.
  for (ProxyMode mode : {kProxyModeAuto, kProxyModeGlobal, kProxyModeTun}) {
    ProxyProfile p = SsProfile(true);
    p.str_params["protocol"] = "ss";
    p.proxy_mode = mode;
    const bool hit = mode != kProxyModeTun;
    EXPECT_EQ(ProxyWorkerObfs(p, nullptr).IsHit(), hit) << mode;
    EXPECT_EQ(ProxyWorkerTunnel(p, nullptr).IsHit(), hit) << mode;
    EXPECT_EQ(ProxyWorkerBridge(p, nullptr).IsHit(), hit) << mode;
  }
}

// The trojan core listens on the fixed local SOCKS port.
TEST_F(WorkerCoreTest, TrojanCoreGetsItsLineOnStandardInputAndNoArguments) {
  // The trojan document's local_port is always 12377, so that port must be free before the core
  // starts.
  ASSERT_TRUE(enginetest::WaitPortsFree({12377}));
  ProxyProfile p;
  p.proxy_mode = kProxyModeGlobal;
  // The core directory path contains a blank, and the password contains quotes. The expected stdin
  // line therefore covers both path encoding and JSON escaping.
  p.str_params = {{"protocol", "trojan"},
                  {"exePath", cores_.Path()},
                  {"trojan_domain", "127.0.0.1"},
                  {"trojan_password", "pass \"word\""}};
  p.int_params = {{"trojan_port", enginetest::FreePort()}};
  auto worker = std::make_shared<ProxyWorkerTrojan>(p, nullptr);
  worker->Start();
  EXPECT_TRUE(worker->running_);
  const std::string expected =
      MakeTrojanStdinLine(cores_.Core("TavrinVPNConfusionT"), MakeTrojanConfigJson(p));
  // Waits until the recorded input is at least as long as the expected line before comparing
  // exactly, so a line still being written is not compared early.
  ASSERT_TRUE(WaitUntil(
      [&] { return recorder_.Read("TavrinVPNConfusionT.stdin").size() >= int(expected.size()); },
      10000));
  EXPECT_EQ(recorder_.Read("TavrinVPNConfusionT.stdin").toStdString(), expected);
  EXPECT_EQ(recorder_.Read("TavrinVPNConfusionT.argv.json"), "[]");
  EXPECT_NE(expected.find("%QZ@"), std::string::npos) << "the core path has a blank";
  EXPECT_TRUE(PortAccepts(12377)) << "the core printed its line once it listened";
  // As with the tunnel, releasing the worker without Stop must still end its core.
  worker.reset();
  EXPECT_TRUE(CoresGone());
}

}  // namespace
}  // namespace tavrinvpn

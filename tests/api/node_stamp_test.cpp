/*
 * Starts a real loopback node process and waits for it to write node.json. StandinService is then
 * started with that file, and the test checks the whole path from a sync-nodes request through
 * NetworkManagerWrapper into UserSession::DoSync. The resulting profiles must match node.json in
 * address, ports, obfs settings and trojan fields. Each stamp, once base64-decoded and passed
 * through StrUnObscure, must give back the node's password. LoopbackNode must outlive the
 * requests, since its destructor kills the whole process group.
 */
#include "api_requests.h"
#include "network_manager_wrapper.h"
#include "server_checker_node.h"
#include "server_checker_web.h"
#include "user_session.h"

#include "api_test_env.h"
#include "base64.h"
#include "config.h"
#include "scramble.h"
#include "standin_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

namespace tavrinvpn {
namespace {

// The loopback node (ss-server, obfs-server, trojan) in a process group of its own, ended with
// the whole group.
class LoopbackNode {
 public:
  LoopbackNode() {
    const std::string script = std::string(TAVRIN_TEST_STANDIN_DIR) + "/node/run_node.py";
    const std::string stateDir = dir_.path().toStdString();
    const std::string log = stateDir + "/node.log";
    pid_ = fork();
    if (pid_ == 0) {
      // The child makes itself a process group leader, so killpg in the destructor also reaches
      // the processes the script starts.
      setpgid(0, 0);
      FILE* out = freopen(log.c_str(), "w", stdout);
      (void)out;
      // stderr is pointed at the same file as stdout, so both streams of the script land in
      // node.log.
      dup2(fileno(stdout), fileno(stderr));
      execl("/usr/bin/python3", "python3", script.c_str(), "--state-dir", stateDir.c_str(),
            static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit ends the copied process without running the parent's
      // atexit handlers or flushing its stdio buffers, and 127 is the usual shell code for a
      // command that could not run.
      _exit(127);
    }
    // The parent sets the group as well, so the group exists even if the parent reaches killpg
    // before the child has run setpgid.
    setpgid(pid_, pid_);
    // Polls every 20 ms for node.json, for at most 60 seconds, and stops early if the child has
    // already exited. A failed start shows up in the test as an empty Node().
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!QFile::exists(NodeJson()) && std::chrono::steady_clock::now() < deadline &&
           waitpid(pid_, nullptr, WNOHANG) == 0) {
      QThread::msleep(20);
    }
  }
  ~LoopbackNode() {
    // SIGTERM first, then up to 250 polls of 20 ms, about five seconds, for the leader to exit
    // before SIGKILL goes to the whole group.
    killpg(pid_, SIGTERM);
    for (int i = 0; i < 250 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) QThread::msleep(20);
    killpg(pid_, SIGKILL);
    waitpid(pid_, nullptr, WNOHANG);
  }
  LoopbackNode(const LoopbackNode&) = delete;
  LoopbackNode& operator=(const LoopbackNode&) = delete;

  QString NodeJson() const { return dir_.filePath("node.json"); }
  // Gives an empty object when the file is missing or unreadable, or when its content is not a
  // JSON object, which the test treats as the node not coming up.
  QJsonObject Node() const {
    QFile file(NodeJson());
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
  }

 private:
  QTemporaryDir dir_;
  pid_t pid_ = -1;
};

// The peers of a sync reply point at the running loopback node, with its key in the stamp.
TEST(NodeStamp, SyncedProfilesPointAtTheLoopbackNode) {
  ASSERT_EQ(ApiTestEnv::Get().init_error, "");
  LoopbackNode node;
  const QJsonObject info = node.Node();
  ASSERT_FALSE(info.isEmpty()) << "the loopback node did not come up";
  StandinService service({"--node", node.NodeJson()});
  ASSERT_TRUE(service.Ready()) << service.Log().toStdString();

  QObject parent;
  auto seeds = std::make_shared<ServerCheckerNode>(&parent, QStringList{});
  auto web =
      std::make_shared<ServerCheckerWeb>(&parent, Config::config_base_.default_web_servers, seeds);
  web->Init();
  QJsonDocument reply;
  std::string error = "no reply";
  auto wrapper = NetworkManagerWrapper::GetNetworkManangerWrapper(
      &parent, web, [&](const std::string& err, int, const std::string&, const QJsonDocument& doc) {
        error = err;
        reply = doc;
      });
  UserSession session(Config::GetOsUtil());
  session.protocol_ = "ss";
  const BindDevice device = session.GetLocalDevice();
  wrapper->DoRequest("/open/pc/sync-nodes",
                     MakePostJsonSync("ss", device.device_os, device.device_id, "PHONE-1",
                                      "user1@tavrin.test", "1.8.0-29", "QZ"));
  ASSERT_EQ(error, "");
  // 12377 becomes each profile's socks_port. An empty result means DoSync accepted the reply that
  // the callback captured.
  ASSERT_EQ(session.DoSync(12377, reply), "");
  const std::vector<ProxyProfile> profiles = session.GetProxyProfiles();
  // The node yields two profiles: the first carries the obfs port and obfs settings, the second
  // the plain ss_port.
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].ps_port, info.value("obfs_port").toInt());
  EXPECT_EQ(profiles[0].obfs, info.value("obfs").toString().toStdString());
  EXPECT_EQ(profiles[0].obfs_host, info.value("obfs_host").toString().toStdString());
  EXPECT_EQ(profiles[1].ps_port, info.value("ss_port").toInt());
  for (const ProxyProfile& profile : profiles) {
    EXPECT_EQ(profile.ip, info.value("ip").toString().toStdString());
    EXPECT_EQ(profile.encryption, info.value("method").toString().toStdString());
    EXPECT_EQ(profile.int_params.at("trojan_port"), info.value("trojan_port").toInt());
    EXPECT_EQ(profile.str_params.at("trojan_password"),
              info.value("trojan_password").toString().toStdString());
    const std::string gfcText = Base64Decode(profile.stamp);
    // Zero-filled, so the key StrUnObscure writes here reads as a NUL-terminated string for the
    // comparison.
    char key[1024] = {};
    StrUnObscure(gfcText.c_str(), key);
    EXPECT_EQ(std::string(key), info.value("password").toString().toStdString());
  }
}

}  // namespace
}  // namespace tavrinvpn

// Connect, disconnect and start-up of the client beside their floors, in one run on loopback:
//  - Proxy::Connect to the first request answered through 10077 and through 12377, beside the
//    same cores of the bundle started by hand with the same input (ss with obfuscator, trojan);
//  - how long Connect and Disconnect take, beside one networksetup listing plus one service's
//    command sequence;
//  - client start to its first window, beside a bare Qt tray program.
// Medians of several runs (argument 1, default 7), printed with their ratio to the floor.
#include "base64.h"
#include "core_stdin_line.h"
#include "os_util_mac.h"
#include "process_guard.h"
#include "proxy.h"
#include "scramble.h"
#include "trojan_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// environ is passed to posix_spawnp, so each started program inherits the current environment,
// including the PATH, HOME and TMPDIR that SetUp and StartUp change with setenv.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using tavrinvpn::ProxyProfile;

// Gives milliseconds, with fractions, on the monotonic clock, so a change of the wall clock during
// a run cannot skew a result.
double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so the caller's vector keeps its order. For an even count it picks the upper
// middle: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives v[2] = 3. An empty vector gives 0, and runs
// recorded as -1 sort to the front.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Polls every millisecond. The condition is checked before the deadline, so a condition that is
// already true returns at once, even with a timeout of 0.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Opens a blocking loopback TCP connection whose sends and receives give up after 2 seconds, so a
// proxy that accepts but never answers cannot hang a measurement. Returns -1 when nothing listens
// on the port.
int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True while something listens on the port. It is used to wait for servers to come up and, negated
// in PortsFree, to wait for the cores to be gone.
bool PortAccepts(int port) {
  int fd = Connect(port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// With MSG_NOSIGNAL, a peer that has closed makes send fail instead of raising SIGPIPE. Success
// needs the whole string sent in one call.
bool SendAll(int fd, const std::string& data) {
  return send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

// Reads until the peer closes, until an error, or until the 2-second receive timeout set in
// Connect ends the loop.
std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

// Checks only the status, not the page body: the reply must begin with an HTTP/1.x status line and
// contain " 200 ".
bool Answered(const std::string& reply) {
  return reply.rfind("HTTP/1.", 0) == 0 && reply.find(" 200 ") != std::string::npos;
}

// One GET through the web proxy; true when the page came back.
bool GetThroughWebProxy(int webPort) {
  // 10077 is the http_port that Profile sets.
  int fd = Connect(10077);
  if (fd < 0) return false;
  const std::string host = "127.0.0.1:" + std::to_string(webPort);
  // The absolute URL in the request line tells an HTTP proxy where to forward. HTTP/1.0 makes the
  // web server close the connection after replying, so ReadAll ends.
  bool ok = SendAll(fd, "GET http://" + host + "/ HTTP/1.0\r\nHost: " + host + "\r\n\r\n") &&
            Answered(ReadAll(fd));
  close(fd);
  return ok;
}

// One GET through the SOCKS5 proxy; true when the page came back.
bool GetThroughSocks(int webPort) {
  // 12377 is the socks_port that Profile sets.
  int fd = Connect(12377);
  if (fd < 0) return false;
  char reply[10];
  // This is the SOCKS5 greeting offering the single no-authentication method. Byte 1 of the
  // two-byte reply must name method 0, or the proxy has refused.
  bool ok = SendAll(fd, std::string("\x05\x01\x00", 3)) && recv(fd, reply, 2, MSG_WAITALL) == 2 &&
            reply[1] == 0;
  if (ok) {
    std::string request("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    request.push_back(static_cast<char>(webPort >> 8));
    request.push_back(static_cast<char>(webPort & 0xff));
    // With an IPv4 bound address the reply is exactly 10 bytes. A second byte of 0 means the proxy
    // reached the web server.
    ok = SendAll(fd, request) && recv(fd, reply, 10, MSG_WAITALL) == 10 && reply[1] == 0;
  }
  const std::string host = "127.0.0.1:" + std::to_string(webPort);
  // Once the tunnel is open, the request uses origin form, as if it were sent to the web server
  // directly.
  ok = ok && SendAll(fd, "GET / HTTP/1.0\r\nHost: " + host + "\r\n\r\n") && Answered(ReadAll(fd));
  close(fd);
  return ok;
}

// Each field holds the milliseconds from a shared start to the first answered request through that
// port. It stays -1 if no answer came within 30 seconds.
struct FirstAnswers {
  double web = -1;
  double socks = -1;
};

// Times from `start` until a request is first answered through each local port.
FirstAnswers WaitForAnswers(Clock::time_point start, int webPort) {
  FirstAnswers t;
  // The deadline counts from the caller's start, not from this call, so a late-starting thread
  // gets less than 30 seconds.
  const auto end = start + std::chrono::seconds(30);
  while ((t.web < 0 || t.socks < 0) && Clock::now() < end) {
    // Each pass retries only the ports still unanswered, so each port is timed once and puts no
    // load on the cores after its first answer.
    if (t.web < 0 && GetThroughWebProxy(webPort)) t.web = MsSince(start);
    if (t.socks < 0 && GetThroughSocks(webPort)) t.socks = MsSince(start);
    // The sleep runs only while a port is still waiting, so the loop ends right after the last
    // answer.
    if (t.web < 0 || t.socks < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return t;
}

// Runs `begin` while another thread sends requests through both ports from the same moment
// on, so that the first answer counts whenever it comes, also while `begin` still runs.
FirstAnswers TimeAnswers(int webPort, const std::function<void()>& begin) {
  FirstAnswers t;
  // start is taken before the poller thread exists, so thread creation counts in both the
  // hand-started and the client times alike.
  const auto start = Clock::now();
  // t is written only by the poller, and join makes that write visible before t is returned.
  std::thread poller([&] { t = WaitForAnswers(start, webPort); });
  // begin runs on the calling thread. It may return before the first answers arrive, or after
  // them.
  begin();
  poller.join();
  return t;
}

// All three local ports a profile uses must be closed: HTTP 10077, SOCKS 12377 and obfs_port
// 12378.
bool PortsFree() { return !PortAccepts(10077) && !PortAccepts(12377) && !PortAccepts(12378); }

// A program started by hand: its standard input is a pipe; its standard output goes to
// `outputFd`, or is dropped like its standard error.
struct Spawned {
  // pid is -1 when the spawn failed. stdinFd may still be open then, and Kill closes it.
  pid_t pid = -1;
  int stdinFd = -1;
};

Spawned Spawn(const std::vector<std::string>& argv, int outputFd = -1) {
  int fds[2];
  // Both pipe ends are close-on-exec, so the child receives only the read end, through the dup2
  // onto descriptor 0, which clears the flag there.
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Spawned s;
  // posix_spawnp searches PATH for args[0], so the PATH set in SetUp or StartUp decides which
  // networksetup runs.
  if (posix_spawnp(&s.pid, args[0], &actions, nullptr, args.data(), environ) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent keeps only the write end. Once that is closed, the child reads end-of-file.
  close(fds[0]);
  s.stdinFd = fds[1];
  return s;
}

// Closes the child's input, then kills and reaps the child with waitpid. Resetting to a default
// Spawned makes a second Kill do nothing.
void Kill(Spawned& s) {
  if (s.stdinFd >= 0) close(s.stdinFd);
  if (s.pid > 0) {
    kill(s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
  }
  s = Spawned();
}

// Runs a tool to its end with its output dropped.
void RunToEnd(const std::vector<std::string>& argv) {
  Spawned s = Spawn(argv);
  // Closing the input at once lets a tool that reads stdin see end-of-file instead of waiting.
  close(s.stdinFd);
  if (s.pid > 0) waitpid(s.pid, nullptr, 0);
}

// Starts a program and waits until it prints a line that starts with "shown".
double TimeToFirstWindow(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  const auto start = Clock::now();
  Spawned s = Spawn(argv, out[1]);
  // The parent drops its copy of the write end, so read returns 0 as soon as the child exits
  // instead of blocking until the poll timeout.
  close(out[1]);
  std::string text;
  double ms = -1;
  char buffer[256];
  pollfd p{out[0], POLLIN, 0};
  // Each wait for output may last up to 30 seconds. ms stays -1 when the child ends or goes quiet
  // without printing "shown".
  while (s.pid > 0 && poll(&p, 1, 30000) > 0) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Searching everything read so far also catches "shown" when it is split across two reads.
    if (text.find("shown") != std::string::npos) {
      ms = MsSince(start);
      break;
    }
  }
  close(out[0]);
  // FirstWindowReporter ends the program itself after printing. Kill reaps it either way and stops
  // a program that is still running.
  Kill(s);
  return ms;
}

// The ratio is value divided by floor, so 45.0 against 15.0 prints 3.00x. A floor of 0 or below
// prints a ratio of 0.
void Print(const char* what, double value, double floor) {
  std::printf("%-58s %8.1f ms   floor %7.1f ms   ratio %5.2fx\n", what, value, floor,
              floor > 0 ? value / floor : 0.0);
}

class Bench {
 public:
  // Members are constructed in declaration order, so dir_ and cores_ exist before os_ is built
  // from cores_. proxy_ shares the OsUtil that ConnectAndDisconnect calls directly.
  Bench(int runs)
      : runs_(runs),
        cores_(BENCH_MACOS_DIR),
        os_(std::make_shared<tavrinvpn::OsUtilMac>(12377, cores_)),
        proxy_(os_) {}

  bool SetUp() {
    // Putting BENCH_STANDINS first on PATH makes posix_spawnp, and any child that searches PATH,
    // find the tools there before the system ones.
    const std::string path = std::string(BENCH_STANDINS) + ":" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    setenv("TAVRIN_NETWORKSETUP_DIR", Dir("networksetup").c_str(), 1);
    setenv("TAVRIN_DEPLOYMENT_JSON", BENCH_SOURCE_DIR "/deploy/deployment.json", 1);
    // The offscreen platform lets the Qt programs in StartUp show windows without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QDir().mkpath(QString::fromStdString(Dir("networksetup")));
    // services.json lists three services, one of them disabled, in the directory that
    // TAVRIN_NETWORKSETUP_DIR names. The "3 services listed" heading in ConnectAndDisconnect
    // refers to this.
    QFile services(QString::fromStdString(Dir("networksetup") + "/services.json"));
    services.open(QIODevice::WriteOnly);
    services.write(R"([{"name": "Ethernet", "enabled": true}, {"name": "Wi-Fi", "enabled": true},
                      {"name": "Bluetooth PAN", "enabled": false}])");
    services.close();

    // A leftover listener on these ports would answer requests meant for the measured cores, so
    // the run stops before starting anything.
    if (!PortsFree()) {
      std::fprintf(stderr, "ports 10077, 12377 or 12378 are taken\n");
      return false;
    }
    node_ = std::make_unique<ProcessGuard>(
        std::vector<std::string>{"/usr/bin/python3", BENCH_SOURCE_DIR "/standin/node/run_node.py",
                                 "--state-dir", Dir("node")},
        Dir("node.out"));
    if (!node_->WaitForOutput("node up", 30000)) {
      std::fprintf(stderr, "the stand-in node did not start: %s\n", node_->Output().c_str());
      return false;
    }
    // node.json is read only after "node up" has appeared. It supplies the address, method,
    // passwords and ports that Profile copies into every profile.
    QFile info(QString::fromStdString(Dir("node") + "/node.json"));
    info.open(QIODevice::ReadOnly);
    node_info_ = QJsonDocument::fromJson(info.readAll()).object();

    QDir().mkpath(QString::fromStdString(Dir("www")));
    QFile page(QString::fromStdString(Dir("www") + "/index.html"));
    page.open(QIODevice::WriteOnly);
    page.write("through-the-node\n");
    page.close();
    web_port_ = FreePort();
    web_ = std::make_unique<ProcessGuard>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "http.server",
                                 std::to_string(web_port_), "--bind", "127.0.0.1", "--directory",
                                 Dir("www")},
        Dir("www.out"));
    // SetUp succeeds only if the web server accepts connections within 15 seconds. Every timed
    // request fetches its index.html.
    return WaitFor([this] { return PortAccepts(web_port_); }, 15000);
  }

  void ConnectRoutes() {
    for (bool trojan : {false, true}) {
      const char* name = trojan ? "trojan" : "ss with obfuscator";
      std::vector<double> handWeb, handSocks, web, socks, connect, disconnect;
      for (int i = 0; i < runs_; ++i) {
        // Each run measures the hand-started cores first, then the client with the same profile,
        // so both meet the node and web server in the same state.
        FirstAnswers hand = HandStarted(trojan);
        handWeb.push_back(hand.web);
        handSocks.push_back(hand.socks);

        const ProxyProfile profile = Profile(trojan);
        // Connect's own duration is recorded inside begin, while the poller times the first
        // answers.
        FirstAnswers client = TimeAnswers(web_port_, [&] {
          const auto start = Clock::now();
          proxy_.Connect(profile, nullptr);
          connect.push_back(MsSince(start));
        });
        web.push_back(client.web);
        socks.push_back(client.socks);
        const auto stop = Clock::now();
        proxy_.Disconnect();
        disconnect.push_back(MsSince(stop));
        // Waits until all three ports close, so the next run's first answer cannot come from this
        // run's cores.
        WaitFor(PortsFree, 10000);
      }
      std::printf("\n%s\n", name);
      Print("  Connect to first answer through 10077", Median(web), Median(handWeb));
      Print("  Connect to first answer through 12377", Median(socks), Median(handSocks));
      // These values are printed by ConnectAndDisconnect, so ConnectRoutes must run first. Until
      // then they stay 0.
      connect_[trojan] = Median(connect);
      disconnect_[trojan] = Median(disconnect);
    }
  }

  void ConnectAndDisconnect() {
    std::vector<double> floor;
    for (int i = 0; i < runs_; ++i) {
      const auto start = Clock::now();
      // The floor is one spawn that lists the services, then the three commands that set one
      // service's web proxy, secure web proxy and bypass domains, each run to its end.
      RunToEnd({"networksetup", "-listallnetworkservices"});
      RunToEnd({"networksetup", "-setwebproxy", "Ethernet", "127.0.0.1", "10077"});
      RunToEnd({"networksetup", "-setsecurewebproxy", "Ethernet", "127.0.0.1", "10077"});
      RunToEnd({"networksetup", "-setproxybypassdomains", "Ethernet", "FE80::/64", "127.0.0.1",
                "::1", "FD00::/8", "192.168.0.0/16", "10.0.0.0/8", "localhost"});
      floor.push_back(MsSince(start));
    }
    // The web proxy's switch alone, and the switch of both proxies that Connect and Disconnect
    // each make (per service the web commands, then the SOCKS ones).
    std::vector<double> oneSwitch, bothSwitch;
    for (int i = 0; i < runs_; ++i) {
      auto start = Clock::now();
      os_->SetWebProxyAgent(true, 10077);
      oneSwitch.push_back(MsSince(start));
      // Each switch on is undone by the matching switch off outside the timed part, so every run
      // starts with the proxies off.
      os_->SetWebProxyAgent(false, 10077);
      start = Clock::now();
      os_->SetProxyAgents(true, 10077, 12377);
      bothSwitch.push_back(MsSince(start));
      os_->SetProxyAgents(false, 10077, 12377);
    }
    // Every line in this block is compared with this one floor.
    const double f = Median(floor);
    std::printf("\nsystem proxy (3 services listed, one of them disabled)\n");
    Print("  one switch (web proxy on)", Median(oneSwitch), f);
    Print("  one switch of both (web and SOCKS proxies on)", Median(bothSwitch), f);
    Print("  Connect, ss with obfuscator", connect_[0], f);
    Print("  Connect, trojan", connect_[1], f);
    Print("  Disconnect, ss with obfuscator", disconnect_[0], f);
    Print("  Disconnect, trojan", disconnect_[1], f);
  }

  void StartUp() {
    // A bundle of its own around the probe, so that it finds the rule files beside it.
    const std::string macos = Dir("TavrinVPN.app/Contents/MacOS");
    QDir().mkpath(QString::fromStdString(macos));
    // Resources are linked from the built bundle, not copied. The probe is copied in as the
    // bundle's executable.
    QFile::link(BENCH_BUNDLE_DIR "/Contents/Resources",
                QString::fromStdString(Dir("TavrinVPN.app/Contents/Resources")));
    QFile::copy(BENCH_CLIENT_PROBE, QString::fromStdString(macos + "/TavrinVPN"));
    // A networksetup that costs next to nothing: what start-up takes besides the tool itself.
    const std::string freeTool = Dir("free-tool");
    QDir().mkpath(QString::fromStdString(freeTool));
    QFile tool(QString::fromStdString(freeTool + "/networksetup"));
    tool.open(QIODevice::WriteOnly);
    // The script answers -listallnetworkservices with the header line and two services. For every
    // other command it just exits with status 0.
    tool.write("#!/bin/sh\n[ \"$1\" = -listallnetworkservices ] && printf '%s\\n' "
               "'An asterisk (*) denotes that a network service is disabled.' Ethernet Wi-Fi\n"
               "exit 0\n");
    tool.close();
    // Owner read and execute are enough for posix_spawnp and the shell to run the script.
    tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    // This is the original PATH. Each client run either puts the free tool before it or leaves it
    // as is, and it is restored after the loop.
    const std::string path = getenv("PATH");

    std::vector<double> client, clientFreeTool, bare;
    for (int i = 0; i < runs_; ++i) {
      // A fresh home and temporary folder each time: first start, no lock left over.
      for (int freeToolRun : {0, 1}) {
        // The directory name joins the run index and the variant, so run 3 uses start-30 and
        // start-31.
        const std::string run = Dir("start-" + std::to_string(i) + std::to_string(freeToolRun));
        QDir().mkpath(QString::fromStdString(run + "/home"));
        QDir().mkpath(QString::fromStdString(run + "/tmp"));
        setenv("HOME", (run + "/home").c_str(), 1);
        setenv("TMPDIR", (run + "/tmp").c_str(), 1);
        setenv("PATH", (freeToolRun ? freeTool + ":" + path : path).c_str(), 1);
        (freeToolRun ? clientFreeTool : client)
            .push_back(TimeToFirstWindow({macos + "/TavrinVPN"}));
      }
      // The bare tray program inherits the HOME, TMPDIR and PATH left by the free-tool run just
      // before it.
      bare.push_back(TimeToFirstWindow({BENCH_BARE_TRAY}));
    }
    setenv("PATH", path.c_str(), 1);
    std::printf("\nstart-up\n");
    Print("  client start to its first window (login dialog)", Median(client), Median(bare));
    Print("  the same with a networksetup that costs nothing", Median(clientFreeTool),
          Median(bare));
  }

 private:
  // These paths lie inside the temporary directory, which QTemporaryDir removes when the Bench is
  // destroyed.
  std::string Dir(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

  // Binds port 0 so the system picks a free loopback port, reads the port back with getsockname
  // and closes the socket. The port is free at that moment but not reserved.
  static int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
  }

  // A key missing from node.json gives "" from Str and 0 from Int.
  std::string Str(const char* key) const { return node_info_[key].toString().toStdString(); }
  int Int(const char* key) const { return node_info_[key].toInt(); }

  // The ports 12377, 10077 and 12378 match those used by the request helpers and PortsFree. trojan
  // points ps_port at the node's trojan port; ss points it at the obfs port and adds the obfs
  // settings.
  ProxyProfile Profile(bool trojan) const {
    ProxyProfile p;
    p.ip = Str("ip");
    p.encryption = Str("method");
    // StartByHand base64-decodes stamp to get the key it passes to the tunnel.
    p.stamp = tavrinvpn::StrObscure(Str("password"), true);
    p.socks_port = 12377;
    p.http_port = 10077;
    p.obfs_port = 12378;
    p.proxy_mode = tavrinvpn::kProxyModeGlobal;
    p.bt_acl_path = std::string(BENCH_BUNDLE_DIR) + "/Contents/Resources/bt.acl";
    p.bridge_exe_path = os_->GetBridge();
    p.bridge_global_conf_path =
        std::string(BENCH_BUNDLE_DIR) + "/Contents/Resources/tavrin-global-bridge.conf";
    p.tunnel_exe_path = os_->GetTunnel();
    p.str_params["exePath"] = cores_;
    if (trojan) {
      p.ps_port = Int("trojan_port");
      p.str_params["protocol"] = "trojan";
      p.str_params["trojan_domain"] = Str("trojan_domain");
      p.str_params["trojan_password"] = Str("trojan_password");
      p.int_params["trojan_port"] = Int("trojan_port");
    } else {
      p.ps_port = Int("obfs_port");
      p.obfs_exe_path = os_->GetObfs();
      p.obfs = Str("obfs");
      p.obfs_host = Str("obfs_host");
      p.str_params["protocol"] = "ss";
    }
    return p;
  }

  // The cores of the bundle started by hand with the input the client gives them, all at once.
  FirstAnswers HandStarted(bool trojan) {
    // This is the same profile the client gets in ConnectRoutes, so the cores started by hand
    // receive the same input.
    const ProxyProfile p = Profile(trojan);
    std::vector<Spawned> cores;
    FirstAnswers t = TimeAnswers(web_port_, [&] { StartByHand(p, trojan, cores); });
    // The cores are killed once both ports have answered or 30 seconds have passed. The ports must
    // then close before the client's turn.
    for (auto& core : cores) Kill(core);
    WaitFor(PortsFree, 10000);
    return t;
  }

  void StartByHand(const ProxyProfile& p, bool trojan, std::vector<Spawned>& cores) {
    if (trojan) {
      const std::string core = cores_ + "/TavrinVPNConfusionT";
      cores.push_back(Spawn({core}));
      const std::string line = tavrinvpn::MakeTrojanStdinLine(core, tavrinvpn::MakeTrojanConfigJson(p));
      // close is false, so the trojan core's input stays open after the line. Kill closes it
      // later.
      SendLine(cores.back(), line, false);
    } else {
      cores.push_back(Spawn({p.obfs_exe_path}));
      // The obfs and tunnel processes each get one counted line, then end-of-file, because their
      // input is closed.
      SendLine(cores.back(), tavrinvpn::MakeCountedLine(tavrinvpn::MakeObfsArguments(p)), true);
      // c_str() keeps the decoded bytes only up to the first zero byte.
      const std::string key = tavrinvpn::Base64Decode(p.stamp).c_str();
      cores.push_back(Spawn({p.tunnel_exe_path}));
      SendLine(cores.back(),
               tavrinvpn::MakeCountedLine(tavrinvpn::MakeTunnelArguments(
                   p, key, tavrinvpn::Ip2IntSimpleEncrypt(p.ip.c_str()),
                   "\"" + p.bt_acl_path + "\"")),
               true);
    }
    // The bridge is started in both cases. It gets its settings from the arguments and receives no
    // input line.
    cores.push_back(Spawn({p.bridge_exe_path, "--no-daemon", p.bridge_global_conf_path}));
  }

  // A failed write is reported but not fatal. Because SIGPIPE is ignored in main, a core that has
  // already exited produces an error here instead of ending the benchmark.
  static void SendLine(Spawned& core, const std::string& line, bool close) {
    if (write(core.stdinFd, line.data(), line.size()) < 0) std::perror("write");
    if (close) {
      ::close(core.stdinFd);
      core.stdinFd = -1;
    }
  }

  int runs_;
  QTemporaryDir dir_;
  std::string cores_;
  std::shared_ptr<tavrinvpn::OsUtil> os_;
  tavrinvpn::Proxy proxy_;
  std::unique_ptr<ProcessGuard> node_;
  std::unique_ptr<ProcessGuard> web_;
  QJsonObject node_info_;
  int web_port_ = 0;
  // These arrays are indexed by the bool trojan and filled by ConnectRoutes.
  double connect_[2] = {0, 0};
  double disconnect_[2] = {0, 0};
};

}  // namespace

int main(int argc, char** argv) {
  // A write to a core's closed pipe must fail with EPIPE instead of killing the benchmark. Sockets
  // already pass MSG_NOSIGNAL.
  signal(SIGPIPE, SIG_IGN);
  QCoreApplication app(argc, argv);
  // A count of 0, a negative count or non-numeric text becomes 1: "abc" gives atoi 0, then 1.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  Bench bench(runs);
  if (!bench.SetUp()) return 1;
  std::printf("medians of %d runs\n", runs);
  // ConnectRoutes fills connect_ and disconnect_, which ConnectAndDisconnect prints, so this order
  // is required.
  bench.ConnectRoutes();
  bench.ConnectAndDisconnect();
  bench.StartUp();
  return 0;
}

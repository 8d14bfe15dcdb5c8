#pragma once

#include "process_guard.h"
#include "proxy_profile.h"
#include "qt_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QString& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value.toUtf8());
  }
  ~ScopedEnv() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

inline QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  EnsureQtApp();
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return true;
}

inline bool PortAccepts(int port) {
  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
  bool ok = socket.waitForConnected(500);
  socket.abort();
  return ok;
}

// Fixed ports are shared with anything else running on this machine (the lock of a test run
// covers only its own tests): wait for them to be given up rather than fail at once.
inline bool WaitPortsFree(std::initializer_list<int> ports, int timeoutMs = 180000) {
  return WaitUntil(
      [&] {
        for (int port : ports) {
          if (PortAccepts(port)) return false;
        }
        return true;
      },
      timeoutMs);
}

// A TCP socket (with the extra type `flags`) bound to a free loopback port, at `addr`.
inline int BindLoopback(int flags, sockaddr_in& addr) {
  int fd = socket(AF_INET, SOCK_STREAM | flags, 0);
  addr = sockaddr_in{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return fd;
}

inline int ListenOnLoopback(int flags, int backlog, sockaddr_in& addr) {
  const int fd = BindLoopback(flags, addr);
  listen(fd, backlog);
  return fd;
}

inline int FreePort() {
  sockaddr_in addr{};
  close(BindLoopback(0, addr));
  return ntohs(addr.sin_port);
}

// Live processes with `path` as their program or as the script they run.
inline std::vector<int> ProcessesRunning(const QString& path) {
  std::vector<int> pids;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    int pid = entry.toInt(&ok);
    if (!ok) continue;
    const QList<QByteArray> argv = ReadFile("/proc/" + entry + "/cmdline").split('\0');
    if (argv.value(0) == path.toUtf8() || argv.value(1) == path.toUtf8()) pids.push_back(pid);
  }
  return pids;
}

// Live (not zombie) processes whose command line mentions `text`.
inline std::vector<int> ProcessesMentioning(const QString& text) {
  std::vector<int> pids;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    int pid = entry.toInt(&ok);
    if (!ok || pid == getpid()) continue;
    QByteArray cmdline = ReadFile("/proc/" + entry + "/cmdline");
    cmdline.replace('\0', ' ');
    if (QString::fromUtf8(cmdline).contains(text)) pids.push_back(pid);
  }
  return pids;
}

// The state folder of the networksetup stand-in, fresh for each test.
class Networksetup {
 public:
  Networksetup() : env_("TAVRIN_NETWORKSETUP_DIR", dir_.path()) {}

  QString Path() const { return dir_.path(); }
  // Replaces the network services: name and whether enabled.
  void SetServices(const std::vector<std::pair<QString, bool>>& services) {
    QJsonArray list;
    for (const auto& [name, enabled] : services) {
      list.append(QJsonObject{{"name", name}, {"enabled", enabled}});
    }
    WriteFile(dir_.filePath("services.json"), QJsonDocument(list).toJson());
  }
  // Every call in order, each as its argument list.
  std::vector<QStringList> Calls() const {
    std::vector<QStringList> calls;
    for (const QByteArray& line : ReadFile(dir_.filePath("calls.log")).split('\n')) {
      if (line.isEmpty()) continue;
      QStringList args;
      for (const auto& v : QJsonDocument::fromJson(line).array()) args << v.toString();
      calls.push_back(args);
    }
    return calls;
  }
  void ClearCalls() const { QFile::remove(dir_.filePath("calls.log")); }
  // The proxy settings of one service: "web", "secureweb", "socks" objects, "bypass" list.
  QJsonObject Service(const QString& name) const {
    return QJsonDocument::fromJson(ReadFile(dir_.filePath("state.json"))).object()[name].toObject();
  }

 private:
  QTemporaryDir dir_;
  ScopedEnv env_;
};

// One switch of the system proxies as networksetup saw it: the commands that followed one
// listing of the services, per service in their order. Services are switched side by side, so
// only the order within one service is fixed.
using SwitchRecord = std::map<QString, std::vector<QStringList>>;

// The recorded calls cut into switches at each listing.
inline std::vector<SwitchRecord> Switches(const std::vector<QStringList>& calls) {
  std::vector<SwitchRecord> switches;
  for (const QStringList& call : calls) {
    if (call == QStringList{"-listallnetworkservices"}) {
      switches.emplace_back();
      continue;
    }
    if (switches.empty()) switches.emplace_back();  // a command before any listing shows up
    switches.back()[call.value(1)].push_back(call);
  }
  return switches;
}

// What one switch of the web or SOCKS proxies makes networksetup do for the listed services
// (every line below the tool's heading, disabled services with their "*").
inline SwitchRecord SwitchCalls(bool web, bool on, int port, const QStringList& services) {
  const QStringList bypass{"FE80::/64",      "127.0.0.1",  "::1",      "FD00::/8",
                           "192.168.0.0/16", "10.0.0.0/8", "localhost"};
  const QString p = QString::number(port);
  SwitchRecord record;
  for (const QString& s : services) {
    std::vector<QStringList>& calls = record[s];
    if (web && on) {
      calls.push_back({"-setwebproxy", s, "127.0.0.1", p});
      calls.push_back({"-setsecurewebproxy", s, "127.0.0.1", p});
    } else if (web) {
      calls.push_back({"-setwebproxystate", s, "off"});
      calls.push_back({"-setsecurewebproxystate", s, "off"});
    } else {
      calls.push_back({"-setpassiveftp", s, "off"});
      calls.push_back(on ? QStringList{"-setsocksfirewallproxy", s, "127.0.0.1", p}
                         : QStringList{"-setsocksfirewallproxystate", s, "off"});
    }
    calls.push_back(on ? QStringList{"-setproxybypassdomains", s} + bypass
                       : QStringList{"-setproxybypassdomains", s, "Empty"});
  }
  return record;
}

// Web and SOCKS proxies in one switch: one listing, and for each service its web commands,
// then its SOCKS commands.
inline SwitchRecord WebThenSocks(bool on, const QStringList& services) {
  SwitchRecord record = SwitchCalls(true, on, on ? 10077 : 0, services);
  for (auto& [service, calls] : SwitchCalls(false, on, on ? 12377 : 0, services)) {
    record[service].insert(record[service].end(), calls.begin(), calls.end());
  }
  return record;
}

// Web and SOCKS proxies on at the local ports: a connect that succeeds outside TUN mode.
inline std::vector<SwitchRecord> SwitchesOn(const QStringList& services) {
  return {WebThenSocks(true, services)};
}

// Web and SOCKS proxies off: every disconnect, and a connect that fails or is in TUN mode.
inline std::vector<SwitchRecord> SwitchesOff(const QStringList& services) {
  return {WebThenSocks(false, services)};
}

// Where the core stand-ins record what they receive, fresh for each test.
class Recorder {
 public:
  Recorder() : env_("TAVRIN_STANDIN_RECORD_DIR", dir_.path()) {}
  QString Path() const { return dir_.path(); }
  QByteArray Read(const QString& file) const { return ReadFile(dir_.filePath(file)); }
  QJsonArray ReadArray(const QString& file) const {
    return QJsonDocument::fromJson(Read(file)).array();
  }
  // The cores in the order they were started.
  QStringList Starts() const {
    QStringList names;
    for (const QByteArray& line : Read("starts.log").split('\n')) {
      if (!line.isEmpty()) names << QString::fromUtf8(line.split(' ').first());
    }
    return names;
  }

 private:
  QTemporaryDir dir_;
  ScopedEnv env_;
};

// An application directory of its own holding copies of the core stand-ins, so that the
// cores of this test are told apart from any other test's.
class CoreDir {
 public:
  CoreDir()
      : dir_(QDir::tempPath() + "/tavrin app-XXXXXX"),
        env_("TAVRIN_DEPLOYMENT_JSON", TAVRIN_TEST_SOURCE_DIR "/deploy/deployment.json") {
    QDir bundle(TAVRIN_TEST_MACOS_DIR);
    for (const QString& name : bundle.entryList({"TavrinVPN?*"}, QDir::Files)) {
      if (name == "TavrinVPNHelper") continue;
      QFile::copy(bundle.filePath(name), dir_.filePath(name));
    }
  }
  std::string Path() const { return dir_.path().toStdString(); }
  std::string Core(const char* name) const { return Path() + "/" + name; }
  // Live processes started from this directory. The path has a blank, as "/Applications/..."
  // paths may.
  std::vector<int> Running() const { return ProcessesMentioning(dir_.path() + "/"); }
  std::vector<int> Running(const char* core) const {
    return ProcessesRunning(QString::fromStdString(Core(core)));
  }

 private:
  QTemporaryDir dir_;
  ScopedEnv env_;
};

inline std::string ResourcePath(const char* name) {
  return std::string(TAVRIN_TEST_BUNDLE_DIR) + "/Contents/Resources/" + name;
}

// The loopback stand-in node.
class StandinNode {
 public:
  StandinNode()
      : guard_({"/usr/bin/python3", TAVRIN_TEST_STANDIN_DIR "/node/run_node.py", "--state-dir",
                dir_.path().toStdString()},
               dir_.filePath("node.out").toStdString()) {
    if (guard_.WaitForOutput("node up", 30000)) {
      info_ = QJsonDocument::fromJson(ReadFile(dir_.filePath("node.json"))).object();
    }
  }
  bool Up() const { return !info_.isEmpty(); }
  std::string Str(const char* key) const { return info_[key].toString().toStdString(); }
  int Int(const char* key) const { return info_[key].toInt(); }
  QString Log(const char* server) const {
    return QString::fromUtf8(ReadFile(dir_.filePath(QString(server) + ".log")));
  }
  std::string Output() const { return guard_.Output(); }

 private:
  QTemporaryDir dir_;
  ProcessGuard guard_;
  QJsonObject info_;
};

// A local web server with one page.
class WebServer {
 public:
  static constexpr const char* kPage = "through-the-node\n";
  WebServer()
      : port_(WritePage(dir_)),
        guard_({"/usr/bin/python3", "-m", "http.server", std::to_string(port_), "--bind",
                "127.0.0.1", "--directory", dir_.path().toStdString()},
               dir_.filePath("server.out").toStdString()) {
    WaitUntil([this] { return PortAccepts(port_); }, 15000);
  }
  int Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/index.html"; }

 private:
  static int WritePage(const QTemporaryDir& dir) {
    WriteFile(dir.filePath("index.html"), kPage);
    return FreePort();
  }
  QTemporaryDir dir_;
  int port_;
  ProcessGuard guard_;
};

// Fetches a URL with curl through the given proxy; the body, or "" on failure.
inline std::string CurlThrough(const QString& proxyOption, const QString& proxy,
                               const std::string& url) {
  QProcess curl;
  curl.start("curl", {"-s", "--max-time", "10", proxyOption, proxy, QString::fromStdString(url)});
  if (!curl.waitForFinished(20000)) {
    curl.kill();
    curl.waitForFinished();
    return "";
  }
  return curl.exitCode() == 0 ? curl.readAllStandardOutput().toStdString() : std::string();
}

}  // namespace enginetest

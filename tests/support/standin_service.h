#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// Runs the service stand-in (standin/service/service.py) for the lifetime of the object: API on
// 127.0.0.1-3:9443, geolocation on 127.0.0.4:9443. A test that uses it holds the port-9443
// lock. The process is stopped in the destructor, also when the test fails.
class StandinService {
 public:
  // `extraArgs` are further command-line options (--node FILE, --fault [PATH=]FAULT).
  explicit StandinService(const QStringList& extraArgs = {}) {
    const QString script = QString(TAVRIN_TEST_STANDIN_DIR) + "/service/service.py";
    QStringList args = {"/usr/bin/python3", script, "--state-dir", StateDir()};
    args += extraArgs;
    std::vector<std::string> storage;
    for (const QString& arg : args) storage.push_back(arg.toStdString());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string log = (StateDir() + "/service.log").toStdString();
    pid_ = fork();
    if (pid_ == 0) {
      FILE* out = freopen(log.c_str(), "w", stdout);
      (void)out;
      dup2(fileno(stdout), fileno(stderr));
      execv(argv[0], argv.data());
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (!QFile::exists(StateDir() + "/ready") && std::chrono::steady_clock::now() < deadline &&
           Running()) {
      QThread::msleep(20);
    }
  }

  ~StandinService() { Stop(); }
  StandinService(const StandinService&) = delete;
  StandinService& operator=(const StandinService&) = delete;

  bool Ready() const { return QFile::exists(StateDir() + "/ready"); }
  QString StateDir() const { return dir_.path(); }
  QByteArray Log() const { return ReadFile(StateDir() + "/service.log"); }

  // Stops the service with SIGTERM (SIGKILL after 10 s); true when it exited by itself.
  bool Stop() {
    if (pid_ <= 0) return true;
    kill(pid_, SIGTERM);
    bool clean = false;
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        return clean;
      }
      QThread::msleep(20);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
  }

  // Faults of the control file, read by the service on every request: a JSON object from a
  // path ("*" for every path, "geo" for the geolocation service) to a fault name or to
  // {"envelope": JSON value} / {"status": HTTP status}.
  void SetFaults(const QJsonObject& faults) const {
    QFile file(StateDir() + "/faults.json.tmp");
    if (file.open(QIODevice::WriteOnly)) {
      file.write(QJsonDocument(faults).toJson(QJsonDocument::Compact));
      file.close();
      QFile::remove(StateDir() + "/faults.json");
      file.rename(StateDir() + "/faults.json");
    }
  }
  void SetFault(const QString& path, const QString& fault) const {
    SetFaults(QJsonObject{{path, fault}});
  }
  void ClearFaults() const { QFile::remove(StateDir() + "/faults.json"); }

  // Every request received so far, oldest first: host, method, path, query, bik, botk,
  // content_type and the raw body.
  std::vector<QJsonObject> Requests() const {
    std::vector<QJsonObject> requests;
    for (const QByteArray& line : ReadFile(StateDir() + "/requests.jsonl").split('\n')) {
      if (!line.isEmpty()) requests.push_back(QJsonDocument::fromJson(line).object());
    }
    return requests;
  }

 private:
  bool Running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  static QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
  pid_t pid_ = -1;
};

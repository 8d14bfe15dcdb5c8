#pragma once

// The stand-ins a client needs on this machine, started for a test and stopped by RAII even when
// the test fails: the loopback node, the service stand-in (API and geolocation) and the helper.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace uitest {

// A child process that is stopped when the guard goes: SIGTERM, then SIGKILL.
class ProcessGuard {
 public:
  ProcessGuard(const QString& program, const QStringList& args, const QString& logFile) {
    process_.setProgram(program);
    process_.setArguments(args);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(logFile);
    process_.start();
    process_.waitForStarted(10000);
  }
  ~ProcessGuard() { Stop(); }
  ProcessGuard(const ProcessGuard&) = delete;
  ProcessGuard& operator=(const ProcessGuard&) = delete;

  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool Running() const { return process_.state() == QProcess::Running; }
  qint64 Pid() const { return process_.processId(); }
  QProcess& Process() { return process_; }

 private:
  QProcess process_;
};

inline bool WaitForFile(const QString& path, ProcessGuard& owner, int timeoutMs = 30000) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    if (QFile(path).size() > 0) return true;
    // Also notices the owner's exit.
    if (owner.Process().waitForFinished(100) || !owner.Running()) return false;
  }
  return false;
}

inline QJsonObject ReadJsonObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

class StandinSystem {
 public:
  // `dir` holds the stand-ins' state: node/, service/ and their logs.
  explicit StandinSystem(const std::string& dir, bool withHelper = true)
      : dir_(QString::fromStdString(dir)) {
    QDir().mkpath(dir_ + "/node");
    QDir().mkpath(dir_ + "/service");
    const QString standin = TAVRIN_TEST_STANDIN_DIR;
    node_ = std::make_unique<ProcessGuard>(
        "/usr/bin/python3", QStringList{standin + "/node/run_node.py", "--state-dir", dir_ + "/node"},
        dir_ + "/node.log");
    nodeUp_ = WaitForFile(dir_ + "/node/node.json", *node_);
    if (!nodeUp_) return;
    // The fixed ports may still be held by a process of a previous test that is ending:
    // start again for a while before giving up.
    for (int attempt = 0; attempt < 60 && !serviceUp_; ++attempt) {
      if (attempt > 0) QThread::msleep(2000);
      service_ = std::make_unique<ProcessGuard>(
          "/usr/bin/python3",
          QStringList{standin + "/service/service.py", "--node", dir_ + "/node/node.json",
                      "--state-dir", dir_ + "/service"},
          dir_ + "/service.log");
      serviceUp_ = WaitForFile(dir_ + "/service/ready", *service_);
    }
    for (int attempt = 0; withHelper && attempt < 60; ++attempt) {
      if (attempt > 0) QThread::msleep(2000);
      helper_ = std::make_unique<ProcessGuard>(QString(TAVRIN_TEST_MACOS_DIR) + "/TavrinVPNHelper",
                                               QStringList{}, dir_ + "/helper.log");
      QThread::msleep(500);
      helper_->Process().waitForFinished(0);
      if (helper_->Running()) break;
    }
  }

  bool Up() const { return nodeUp_ && serviceUp_; }
  QString Dir() const { return dir_; }
  QJsonObject Node() const { return ReadJsonObject(dir_ + "/node/node.json"); }

  // Answers `path` ("*" for every path) with a fault of the service stand-in; "" clears.
  void SetFault(const std::string& path, const std::string& fault) {
    QJsonObject faults = ReadJsonObject(dir_ + "/service/faults.json");
    if (fault.empty()) {
      faults.remove(QString::fromStdString(path));
    } else {
      faults[QString::fromStdString(path)] = QString::fromStdString(fault);
    }
    QFile file(dir_ + "/service/faults.json");
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(faults).toJson());
  }

  // The requests the service received, oldest first, each as its JSON record.
  std::vector<QJsonObject> Requests() const {
    std::vector<QJsonObject> out;
    QFile file(dir_ + "/service/requests.jsonl");
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (!line.trimmed().isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
    }
    return out;
  }

  int CountRequests(const QString& path) const {
    int n = 0;
    for (const auto& r : Requests()) {
      if (r.value("path").toString() == path) ++n;
    }
    return n;
  }

 private:
  QString dir_;
  bool nodeUp_ = false;
  bool serviceUp_ = false;
  std::unique_ptr<ProcessGuard> node_;
  std::unique_ptr<ProcessGuard> service_;
  std::unique_ptr<ProcessGuard> helper_;
};

// The recorded proxy settings of one network service of the networksetup stand-in.
inline QJsonObject ProxyState(const std::string& networksetupDir, const QString& service,
                              const QString& kind) {
  return ReadJsonObject(QString::fromStdString(networksetupDir) + "/state.json")
      .value(service).toObject().value(kind).toObject();
}

}  // namespace uitest

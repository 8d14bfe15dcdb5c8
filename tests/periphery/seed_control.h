#pragma once

#include "standin_service.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <QStringList>
#include <QThread>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The service stand-in, started again while its fixed ports are taken by a process of another
// test run on this machine (ctest's locks hold within one run only), for up to five minutes.
inline std::unique_ptr<StandinService> StartStandin(const QStringList& args) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  for (;;) {
    auto service = std::make_unique<StandinService>(args);
    if (service->Ready() || std::chrono::steady_clock::now() > deadline) return service;
    service.reset();
    QThread::msleep(500);
  }
}

// The seed servers of a StandinService started with --seeds: their control file and request log.
class SeedControl {
 public:
  explicit SeedControl(const StandinService& service) : dir_(service.StateDir()) {}

  // Faults from "<host><path>", "<host>", "<path>" or "*" to a fault name, {"status": N} or
  // {"envelope": JSON value}; read by the seed servers on every request.
  void SetFaults(const QJsonObject& faults) const {
    QFile file(dir_ + "/seed-faults.json.tmp");
    if (file.open(QIODevice::WriteOnly)) {
      file.write(QJsonDocument(faults).toJson(QJsonDocument::Compact));
      file.close();
      QFile::remove(dir_ + "/seed-faults.json");
      file.rename(dir_ + "/seed-faults.json");
    }
  }
  void ClearFaults() const { QFile::remove(dir_ + "/seed-faults.json"); }

  // Every request so far, oldest first: host, method, path, bik.
  std::vector<QJsonObject> Requests() const {
    std::vector<QJsonObject> requests;
    QFile file(dir_ + "/seed-requests.jsonl");
    if (!file.open(QIODevice::ReadOnly)) return requests;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (!line.isEmpty()) requests.push_back(QJsonDocument::fromJson(line).object());
    }
    return requests;
  }
  void ClearRequests() const { QFile::remove(dir_ + "/seed-requests.jsonl"); }

  // "host path" of every request, oldest first.
  std::vector<std::string> Log() const {
    std::vector<std::string> log;
    for (const QJsonObject& r : Requests()) {
      log.push_back((r.value("host").toString() + " " + r.value("path").toString()).toStdString());
    }
    return log;
  }

 private:
  QString dir_;
};

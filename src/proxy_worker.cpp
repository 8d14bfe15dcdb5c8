#include "proxy_worker.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace tavrinvpn {

ProxyWorker::ProxyWorker(ProxyProfile profile, QObject* parent)
    : started_(false),
      running_(false),
      profile_(std::move(profile)),
      coreProcess_(parent),
      writeTimeout_(30000) {
  // The cores run for the whole session and nothing reads their output after start-up: drop it
  // as it arrives, so that what a core prints does not pile up in the client.
  QObject::connect(&coreProcess_, &QProcess::readyReadStandardOutput, &coreProcess_,
                   [this] { coreProcess_.readAllStandardOutput(); });
  QObject::connect(&coreProcess_, &QProcess::readyReadStandardError, &coreProcess_,
                   [this] { coreProcess_.readAllStandardError(); });
}

// Every worker's destruction runs the base Stop, never an override: releasing a process worker
// kills its core, while the TUN-mode worker's own Stop (a request to the helper) is not sent.
ProxyWorker::~ProxyWorker() { ProxyWorker::Stop(); }

bool ProxyWorker::IsHit() { return profile_.GetProtocol() == GetProtocol(); }

void ProxyWorker::Stop() {
  if (running_) {
    try {
      coreProcess_.kill();
    } catch (...) {
      // Stopping never fails for the caller.
    }
  }
  started_ = false;
  running_ = false;
}

std::string ProxyWorker::DoubleQuote(const std::string& text) { return "\"" + text + "\""; }

void ProxyWorker::StartWithStdinLine(const std::string& program, const std::string& line) {
  // The arguments travel on standard input, so the core is started without any.
  coreProcess_.start(QString::fromStdString(program), QStringList(), QIODevice::ReadWrite);
  coreProcess_.waitForStarted(30000);
  coreProcess_.write(line.data(), static_cast<qint64>(line.size()));
  coreProcess_.waitForBytesWritten(writeTimeout_);
  coreProcess_.closeWriteChannel();
}

}  // namespace tavrinvpn

#include "system_tool.h"

#include <QProcess>
#include <QStringList>

namespace tavrinvpn {

std::string RunSystemTool(const std::string& program, const std::vector<std::string>& args) {
  QStringList arguments;
  for (const auto& arg : args) arguments << QString::fromStdString(arg);
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(QString::fromStdString(program), arguments, QIODevice::ReadOnly);
  if (!process.waitForStarted(30000)) return "";
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished(1000);
  }
  return process.readAllStandardOutput().toStdString();
}

}  // namespace tavrinvpn

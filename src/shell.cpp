#include "shell.h"

#include "text_utils.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <cstdio>

namespace tavrinvpn {

std::string DoShell(const std::string& command) {
  QProcess process;
  process.start("/bin/bash", QStringList() << "-c" << QString::fromStdString(command),
                QIODevice::ReadWrite);
  process.waitForFinished(30000);
  QByteArray output = process.readAllStandardOutput();
  if (output.isEmpty()) return std::string();
  return StringTrim(std::string(output.constData(), static_cast<size_t>(output.size())));
}

std::string DoShellPopen(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::string();
  std::string result;
  char buffer[128];
  try {
    for (int reads = 0; reads < 500; ++reads) {
      if (fgets(buffer, sizeof(buffer), pipe) == nullptr) break;
      result += buffer;
    }
  } catch (...) {
    // Out of memory while appending: keep what was read.
  }
  pclose(pipe);
  return result;
}

}  // namespace tavrinvpn

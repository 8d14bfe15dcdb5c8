#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a program to its end with the given standard input; its standard output, or a null
// array when it could not run or failed.
inline QByteArray RunProgram(const QString& program, const QStringList& args,
                             const QByteArray& input = QByteArray(), int timeoutMs = 30000) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForStarted(timeoutMs)) return QByteArray();
  process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    return QByteArray();
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    return QByteArray();
  }
  QByteArray out = process.readAllStandardOutput();
  return out.isNull() ? QByteArray("") : out;
}

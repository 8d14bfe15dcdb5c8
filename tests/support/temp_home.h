#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// Points HOME at a fresh temporary folder for the lifetime of the object and restores it after.
class TempHome {
 public:
  TempHome() : had_home_(qEnvironmentVariableIsSet("HOME")), old_home_(qgetenv("HOME")) {
    qputenv("HOME", QFile::encodeName(dir_.path()));
  }
  ~TempHome() {
    if (had_home_) {
      qputenv("HOME", old_home_);
    } else {
      qunsetenv("HOME");
    }
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  QString Path() const { return dir_.path(); }
  QString File(const QString& name) const { return dir_.path() + "/" + name; }

 private:
  QTemporaryDir dir_;
  bool had_home_;
  QByteArray old_home_;
};

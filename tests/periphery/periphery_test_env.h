#pragma once

#include "config.h"
#include "config_base.h"
#include "run_main.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

// The client's configuration as the shipped program sets it up, with the settings file in a
// temporary HOME. Tests of the built-in mock API switch `is_test` on for their own duration.
class PeripheryTestEnv {
 public:
  static PeripheryTestEnv& Get() {
    static PeripheryTestEnv env;
    return env;
  }

  std::string init_error;

 private:
  PeripheryTestEnv() {
    static int argc = 1;
    static char name[] = "tavrin-periphery-test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
      static QApplication app(argc, argv);
    }
    qputenv("HOME", QFile::encodeName(home_.path()));
    tavrinvpn::Config::Init(init_error,
                            tavrinvpn::MakeClientConfigBase(false, TAVRIN_TEST_MACOS_DIR));
  }

  QTemporaryDir home_;
};

// Collects the warnings of Qt's message log while it lives.
class WarningLog {
 public:
  WarningLog() {
    Lines().clear();
    previous_ = qInstallMessageHandler(&WarningLog::Handle);
  }
  ~WarningLog() { qInstallMessageHandler(previous_); }
  WarningLog(const WarningLog&) = delete;
  WarningLog& operator=(const WarningLog&) = delete;

  std::vector<std::string> Warnings() const { return Lines(); }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Handle(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtWarningMsg) {
      Lines().push_back(msg.toStdString());
    }
  }

  QtMessageHandler previous_;
};

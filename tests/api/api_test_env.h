#pragma once

#include "config.h"
#include "config_base.h"
#include "run_main.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>

// The client's configuration as the shipped program sets it up (outside the test environment,
// so requests go over the network to the service stand-in), with the settings file in a
// temporary HOME. One per test program.
class ApiTestEnv {
 public:
  static ApiTestEnv& Get() {
    static ApiTestEnv env;
    return env;
  }

  std::string init_error;
  QString home;

 private:
  ApiTestEnv() {
    static int argc = 1;
    static char name[] = "tavrin-api-test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
      static QApplication app(argc, argv);
    }
    home = home_dir_.path();
    qputenv("HOME", QFile::encodeName(home));
    tavrinvpn::Config::Init(init_error,
                            tavrinvpn::MakeClientConfigBase(false, TAVRIN_TEST_MACOS_DIR));
  }

  QTemporaryDir home_dir_;
};

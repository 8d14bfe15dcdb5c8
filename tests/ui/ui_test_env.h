#pragma once

// Shared pieces of the desktop UI tests: a QApplication for every test program, a private HOME,
// TMPDIR and networksetup state, the client's configuration, and waiting on the event loop.

#include "config.h"
#include "config_base.h"
#include "config_file.h"
#include "icon_resources.h"
#include "run_main.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace uitest {

// One private folder for the whole test program: HOME (settings file), TMPDIR (single-instance
// key files) and the networksetup stand-in's state live below it.
inline QTemporaryDir& Scratch() {
  static QTemporaryDir dir(QDir::tempPath() + "/tavrin-ui-test-XXXXXX");
  return dir;
}

inline std::string ScratchPath(const std::string& name) {
  return Scratch().path().toStdString() + "/" + name;
}

inline std::string HomeDir() { return ScratchPath("home"); }
inline std::string NetworksetupDir() { return ScratchPath("networksetup"); }

// The environment of the client under test; set before the application object exists.
inline void PrepareEnvironment() {
  QDir().mkpath(QString::fromStdString(HomeDir()));
  QDir().mkpath(QString::fromStdString(NetworksetupDir()));
  QDir().mkpath(QString::fromStdString(ScratchPath("tmp")));
  setenv("HOME", HomeDir().c_str(), 1);
  setenv("TAVRIN_NETWORKSETUP_DIR", NetworksetupDir().c_str(), 1);
  setenv("TMPDIR", ScratchPath("tmp").c_str(), 1);
}

// The build settings of the shipped client, pointed at the bundle that the build laid out.

inline tavrinvpn::ConfigBase ClientConfigBase() {
  return tavrinvpn::MakeClientConfigBase(false, TAVRIN_TEST_MACOS_DIR);
}

// (Re)opens the settings file in HOME and installs the build settings.
inline void InitConfig() {
  // As in a fresh process: the settings key is chosen by the default build settings.
  tavrinvpn::Config::config_base_ = tavrinvpn::ConfigBase();
  std::string err;
  ASSERT_TRUE(tavrinvpn::Config::Init(err, ClientConfigBase())) << err;
}

// Removes the settings file and opens a fresh one.
inline void ResetSettings() {
  QFile::remove(QString::fromStdString(HomeDir() + "/tavrin-vpn.dat"));
  InitConfig();
}

// Writes the settings file as the client would, from a JSON object text.
inline void WriteSettings(const std::string& json) {
  const std::string key = tavrinvpn::ConfigBase().security_map.at("encrypt.key.test");
  QFile file(QString::fromStdString(HomeDir() + "/tavrin-vpn.dat"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray::fromStdString(tavrinvpn::StringEncrypt(json, key)));
}

// Runs the event loop until `done` holds or `timeoutMs` passed; returns `done()`.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) {
      return done();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Lets the event loop run for a while (for "nothing else happens" checks).
inline void Spin(int ms) {
  WaitUntil([] { return false; }, ms);
}

}  // namespace uitest

// Every UI test program needs one application object, made after its environment is set.
#define TAVRIN_UI_TEST_MAIN()                                   \
  int main(int argc, char** argv) {                             \
    uitest::PrepareEnvironment();                               \
    QApplication app(argc, argv);                               \
    QApplication::setQuitOnLastWindowClosed(false);             \
    tavrinvpn::InitIconResources();                             \
    ::testing::InitGoogleTest(&argc, argv);                     \
    return RUN_ALL_TESTS();                                     \
  }

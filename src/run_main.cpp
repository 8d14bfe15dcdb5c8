/*
 * Runs the client process from start to exit: it creates the application, removes the previous log
 * file, takes the single-instance lock and initialises the configuration before the event loop
 * starts with the main window hidden. Each failed step returns its own negative value: -1 for the
 * log file or a running instance, -2 for the lock and -3 for the configuration. After exec
 * returns, the objects are released in reverse order of creation.
 */
#include "run_main.h"

#include "client_version.h"
#include "config.h"
#include "config_base.h"
#include "icon_resources.h"
#include "main_window.h"
#include "single_instance_lock.h"
#include "unix_signal_watcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QWidget>

#include <csignal>
#include <memory>
#include <string>

namespace tavrinvpn {

namespace {

std::string EXE_PATH;

}  // namespace

void logHandler(QtMsgType /*type*/, const QMessageLogContext& /*context*/,
                const QString& /*message*/) {}

ConfigBase MakeClientConfigBase(bool test, const std::string& exePath) {
  ConfigBase base;
  base.is_test = test;
  base.socks_port = 12377;
  base.http_port = 10077;
  base.obfs_port = 12378;
  // Intervals are in milliseconds: 7200000 is two hours, 21600000 six hours, 1200000 twenty
  // minutes and 3600000 one hour.
  base.sync_interval_ms = 7200000;
  base.check_version_interval_ms = 21600000;
  base.interval3_ms = 1200000;
  base.interval4_ms = 3600000;
  base.server_check_retries = 20;
  base.exe_path = exePath;
  base.desk_version = kClientVersion;
  return base;
}

int RunMain(bool test, int argc, char** argv) {
  auto app = std::make_unique<QApplication>(argc, argv);
  InitIconResources();
  EXE_PATH = QCoreApplication::applicationDirPath().toStdString();

  const QString logFile = QString::fromStdString(EXE_PATH + "/tavrin-vpn.log");
  // A log file that cannot be removed is taken to be held open by something else, and start-up
  // stops.
  if (QFile::exists(logFile) && !QFile::remove(logFile)) {
    QMessageBox::information(nullptr, "Information",
                             "TavrinVPN failed to handle file.\nPlease close file.");
    return -1;
  }

  qInstallMessageHandler(logHandler);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(QIcon(":/icons/tavrin-vpn.png"));
  // Relative paths from here on resolve against the executable's directory.
  QDir::setCurrent(QString::fromStdString(EXE_PATH));

  auto instance = std::make_unique<SingleInstanceLock>(kClientVersion);
  switch (instance->Acquire()) {
    case SingleInstanceLock::Result::kRunningAlready:
      QMessageBox::information(nullptr, "Information",
                               "TavrinVPN is running already.\nPlease exit first.");
      return -1;
    case SingleInstanceLock::Result::kCreateFailed:
      QMessageBox::critical(nullptr, "Error", "Memory initialize error!");
      return -2;
    case SingleInstanceLock::Result::kAcquired:
      break;
  }

  std::string err;
  if (!Config::Init(err, MakeClientConfigBase(test, EXE_PATH))) {
    QMessageBox::critical(nullptr, "Error", QString::fromStdString(err));
    return -3;
  }

  auto parent = std::make_shared<QWidget>();
  int result = 0;
  {
    // The inner block ends before parent.reset, so the window is destroyed while its parent widget
    // still exists.
    MainWindow window(parent.get());
    window.hide();
    window.activateWindow();

    auto watcher = std::make_unique<UnixSignalWatcher>();
    for (int signal : {SIGHUP, SIGQUIT, SIGINT, SIGTERM, SIGKILL}) {
      watcher->watchForSignal(signal);
    }
    // A watched signal calls the window's TearDown.
    QObject::connect(watcher.get(), SIGNAL(unixSignal(int)), &window, SLOT(TearDown()));

    result = QApplication::exec();
    // The watcher is destroyed before the window leaves scope, which ends its connection to
    // TearDown first.
    watcher.reset();
  }
  parent.reset();
  // The lock is held until the window is gone, then released before the application object.
  instance.reset();
  app.reset();
  return result;
}

}  // namespace tavrinvpn

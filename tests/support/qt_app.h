#pragma once

#include <QCoreApplication>

// One application object for the whole test program; sockets and processes need its event
// loop. Safe to call from every test.
inline QCoreApplication* EnsureQtApp() {
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "tavrin-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }
  return QCoreApplication::instance();
}

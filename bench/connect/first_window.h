#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

// Prints "shown" once the first top-level window is shown and ends the program at once: all a
// start-up measurement needs to know.
class FirstWindowReporter : public QObject {
 public:
  static void Install() { qApp->installEventFilter(new FirstWindowReporter()); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      std::fputs("shown\n", stdout);
      std::fflush(stdout);
      _exit(0);
    }
    return false;
  }
};

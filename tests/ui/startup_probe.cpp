// The client's start-up as shipped (RunMain), with one addition for tests: every message box is
// printed to standard output as "BOX|title|text" and closed, as a user pressing OK would.

#include "run_main.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {

void ClickAwayMessageBoxes() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr || !box->isVisible()) continue;
      QString text = box->text();
      text.replace("\n", "\\n");
      std::printf("BOX|%s|%s\n", box->windowTitle().toUtf8().constData(),
                  text.toUtf8().constData());
      std::fflush(stdout);
      box->accept();
    }
  });
  timer->start(20);
}

}  // namespace

int main(int argc, char** argv) {
  qAddPreRoutine(ClickAwayMessageBoxes);
  return tavrinvpn::RunMain(false, argc, argv);
}

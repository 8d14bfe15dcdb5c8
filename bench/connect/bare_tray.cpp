// The floor of a Qt tray program's start-up: an application, a tray icon with a menu, a dialog.
#include "first_window.h"

#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FirstWindowReporter::Install();
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::blue);
  QSystemTrayIcon tray{QIcon(pixmap)};
  QMenu menu;
  menu.addAction("Connect");
  tray.setContextMenu(&menu);
  tray.show();
  QDialog dialog;
  dialog.resize(400, 300);
  dialog.show();
  return QApplication::exec();
}

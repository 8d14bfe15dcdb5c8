// The floor of a Qt tray program's start-up: an application, a tray icon with a menu, and a
// small form as its first window (a title, two fields and a button, as a login dialog has).
#include "first_window.h"

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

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
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("Log In"));
  layout->addWidget(new QLineEdit());
  layout->addWidget(new QLineEdit());
  layout->addWidget(new QPushButton("Log In"));
  dialog.resize(400, 300);
  dialog.show();
  return QApplication::exec();
}

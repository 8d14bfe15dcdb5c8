// Draws the client's windows as a user sees them and saves them as PNG files: the login dialog,
// message dialogs and the tray menu of every session state. scripts/screenshots.sh runs it under
// Xvfb and commits nothing by itself.

#include "config.h"
#include "config_base.h"
#include "country.h"
#include "icon_resources.h"
#include "login_dlg.h"
#include "message_dlg.h"
#include "server_checker_node.h"
#include "server_checker_web.h"
#include "ui_viewer.h"
#include "ui_viewer_connected.h"
#include "ui_viewer_disconnected.h"
#include "ui_viewer_expired.h"
#include "ui_viewer_logout.h"
#include "user_session.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Builds the client's login dialog, message dialogs and tray menus, fills them with fixed sample
// data and writes one PNG per view into the folder given as the first argument. Control runs
// straight through main: the configuration is initialised before any widget is built, then each
// block creates its widgets, shows them and passes them to Save. Save lets the event loop settle
// before grabbing, prints each written path on standard output, and ends the process with status 1
// on the first file it cannot write. outDir is the only state that main and Save share.
QString outDir;

// Pumps events 20 times with 10 ms pauses, about 200 ms in all, so layout and paint work queued by
// show() or a click is done before the grab.
void Settle() {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
}

void Save(QWidget& widget, const char* name) {
  Settle();
  const QString path = outDir + "/" + name;
  // grab() renders the widget into a pixmap, and save() picks the image format from the extension
  // of name.
  if (!widget.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
    std::exit(1);
  }
  std::printf("%s\n", path.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 means wrong usage, 1 a failed set-up or write, and 0 success.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR BUNDLE_MACOS_DIR\n", argv[0]);
    return 2;
  }
  // HOME is redirected before QApplication exists, so files the client keeps under HOME land in a
  // folder that is deleted when main returns.
  QTemporaryDir home;
  setenv("HOME", home.path().toUtf8().constData(), 1);
  QApplication app(argc, argv);
  tavrinvpn::InitIconResources();
  outDir = argv[1];
  QDir().mkpath(outDir);

  tavrinvpn::ConfigBase base;
  base.is_test = false;
  // The second argument, the bundle's MacOS folder, becomes the executable path passed to
  // Config::Init.
  base.exe_path = argv[2];
  base.desk_version = "1.8.0-29";
  std::string err;
  if (!tavrinvpn::Config::Init(err, base)) {
    std::fprintf(stderr, "settings: %s\n", err.c_str());
    return 1;
  }

  auto session = std::make_shared<tavrinvpn::UserSession>(nullptr);
  auto node = std::make_shared<tavrinvpn::ServerCheckerNode>(nullptr, base.default_node_servers);
  auto web =
      std::make_shared<tavrinvpn::ServerCheckerWeb>(nullptr, base.default_web_servers, node);

  {
    tavrinvpn::LoginDlg login(web, session, nullptr);
    login.findChild<QLineEdit*>("qLineEditEmail_")->setText("user1@tavrin.test");
    login.findChild<QLineEdit*>("qLineEditPassword_")->setText("583016");
    login.show();
    Save(login, "login-dialog.png");
    // The dialog is still open, so the second image shows how it reacts to the bad input.
    login.findChild<QLineEdit*>("qLineEditPassword_")->setText("5830");
    login.findChild<QPushButton*>("qPushButtonLogin_")->click();  // too short: nothing is sent
    Save(login, "login-dialog-invalid.png");
  }
  {
    tavrinvpn::MessageDlg connecting(tavrinvpn::kMessageDlgConnecting, "", nullptr, 0);
    connecting.show();
    Save(connecting, "message-connecting.png");
    tavrinvpn::MessageDlg connected(tavrinvpn::kMessageDlgConnected, "Connected. (Japan)",
                                    nullptr, 3);
    connected.show();
    Save(connected, "message-connected.png");
    tavrinvpn::MessageDlg error(tavrinvpn::kMessageDlgInfo, "Error password", nullptr, 3);
    error.SetIcon(tavrinvpn::kMessageIconError);
    error.show();
    Save(error, "message-error.png");
    tavrinvpn::MessageDlg about(tavrinvpn::kMessageDlgInfo,
                                "Expire on 12-31-2027\nVersion 1.8.0-29", nullptr, 0);
    about.show();
    Save(about, "message-about.png");
  }
  {
    QWidget window;
    session->countries_ = {tavrinvpn::Country("1", "Japan", "JP", 1, 1, false),
                           tavrinvpn::Country("2", "United States", "US", 1, 1, false),
                           tavrinvpn::Country("3", "Taiwan", "TW", -1, 1, false)};
    auto tray = std::make_shared<tavrinvpn::UiViewer>(session, &window);
    tray->InitUIs();
    tray->ReInitCountryActions();
    tray->GetQActions().at("Global Mode")->setChecked(true);
    tray->GetQActions().at("Connected")->setText("Connected(Japan)");
    tray->GetCountryActions().at(0)->setChecked(true);
    // Each view is built from a copy of tray. The menu is then taken from tray itself after that
    // view's RefreshUI, so the images follow the array order.
    const std::pair<const char*, std::shared_ptr<tavrinvpn::UiViewer>> views[] = {
        {"tray-menu-1-logged-out.png", std::make_shared<tavrinvpn::UiViewerLogout>(*tray)},
        {"tray-menu-2-connected.png", std::make_shared<tavrinvpn::UiViewerConnected>(*tray)},
        {"tray-menu-3-disconnected.png",
         std::make_shared<tavrinvpn::UiViewerDisconnected>(*tray)},
        {"tray-menu-4-expired.png", std::make_shared<tavrinvpn::UiViewerExpired>(*tray)},
    };
    for (const auto& view : views) {
      view.second->RefreshUI();
      auto menu = tray->GetQTrayMenus();
      // A fixed position gives every image the same placement. hide() closes the menu so the next
      // popup opens it afresh.
      menu->popup(QPoint(40, 40));
      Save(*menu, view.first);
      menu->hide();
    }
    // Grabbed last, after the expired view's refresh.
    auto locations = tray->GetSwitchCountryMenu();
    locations->popup(QPoint(40, 40));
    Save(*locations, "tray-menu-switch-location.png");
    locations->hide();
  }
  return 0;
}

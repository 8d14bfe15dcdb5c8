/*
 * Builds and runs the tray client's controller: the session, the proxy, the server checkers and
 * the API client, whose replies come back through onNetworkReply. There are four tray views, one
 * per session state, and CurrentView picks the one for the session's current state, so every
 * action lookup and refresh follows the state. The slots change the state first and call RefreshUI
 * after. Modal boxes get the window, hidden otherwise, as their parent: it is shown before exec
 * and hidden after. The member dialog pointers keep a box from opening twice when a nested loop
 * re-enters the same slot.
 */
#include "main_window.h"

#include "api_requests.h"
#include "client_version.h"
#include "config.h"
#include "config_file.h"
#include "country.h"
#include "local_info_checker.h"
#include "login_dlg.h"
#include "message_dlg.h"
#include "network_manager_wrapper.h"
#include "os_util.h"
#include "proxy.h"
#include "proxy_worker.h"
#include "rpc_worker_clear_dns_cache.h"
#include "server_checker_node.h"
#include "server_checker_web.h"
#include "telnet_proxy.h"
#include "ui_viewer.h"
#include "ui_viewer_connected.h"
#include "ui_viewer_disconnected.h"
#include "ui_viewer_expired.h"
#include "ui_viewer_logout.h"
#include "user_session.h"

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QUrl>

namespace tavrinvpn {

namespace {

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QUrl ToUrl(const std::string& url) { return QUrl(QString::fromStdString(url)); }

}  // namespace

// The saved country is read first, and the proxy is disconnected before anything can connect, so
// the client starts from a disconnected proxy.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  SetDefaultSelectedCountry();

  osUtil_ = Config::GetOsUtil();
  osUtil_->TerminateDaemons();
  proxy_ = std::make_shared<Proxy>(osUtil_);
  proxy_->Disconnect();

  proxyMode_ = Config::config_file_->GetProxyMode();

  // The node checker is set up first because the web checker is handed it.
  serverCheckerNode_ =
      std::make_shared<ServerCheckerNode>(this, Config::config_base_.default_node_servers);
  serverCheckerNode_->Init();
  serverCheckerWeb_ = std::make_shared<ServerCheckerWeb>(
      this, Config::config_base_.default_web_servers, serverCheckerNode_);
  serverCheckerWeb_->Init();

  localInfoChecker_ =
      std::make_shared<LocalInfoChecker>(osUtil_->GetNetworkProxy4LocalInfoChecker());
  userSession_ = std::make_shared<UserSession>(osUtil_);
  // Every request reply reaches onNetworkReply through this callback, which holds a raw this.
  networkManagerWrapper_ = NetworkManagerWrapper::GetNetworkManangerWrapper(
      this, serverCheckerWeb_,
      [this](const std::string& err, int code, const std::string& api, const QJsonDocument& doc) {
        onNetworkReply(err, code, api, doc);
      });

  const int interval = Config::config_base_.check_version_interval_ms;
  checkVersionTimer_ = std::make_shared<QTimer>(this);
  connect(checkVersionTimer_.get(), SIGNAL(timeout()), this, SLOT(CheckVersion()));
  checkVersionTimer_->start(interval);
  remindMembershipTimer_ = std::make_shared<QTimer>(this);
  connect(remindMembershipTimer_.get(), SIGNAL(timeout()), this,
          SLOT(RemindMembershipToBeExpired()));
  // The reminder runs 600000 ms more often than the version check: with an interval of 3600000 it
  // fires every 3000000 ms.
  remindMembershipTimer_->start(interval - 600000);

  uiViewer_ = std::make_shared<UiViewer>(userSession_, this);
  uiViewer_->InitUIs();
  // Each view is built from the base view, which already has its UIs.
  auto logout = std::make_shared<UiViewerLogout>(*uiViewer_);
  auto disconnected = std::make_shared<UiViewerDisconnected>(*uiViewer_);
  auto connected = std::make_shared<UiViewerConnected>(*uiViewer_);
  auto expired = std::make_shared<UiViewerExpired>(*uiViewer_);
  uiViewers_.clear();
  for (const std::shared_ptr<UiViewer>& view :
       std::vector<std::shared_ptr<UiViewer>>{logout, disconnected, connected, expired}) {
    // Keyed by the state each view reports; a later view with the same state would replace an
    // earlier one.
    uiViewers_[view->GetSessionState()] = view;
  }

  // Runs after the views exist, because GetQAction finds actions through the current view.
  InitConnectSlots();

  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowIcon(QIcon(":/icons/logo.png"));
  adjustSize();
  hide();

  RefreshUI();
  // Runs onConnect right away; a logged-out session thus opens the login dialog at start.
  GetQAction("Connect")->activate(QAction::Trigger);
}

MainWindow::~MainWindow() {
  if (checkVersionTimer_ && checkVersionTimer_->isActive()) {
    checkVersionTimer_->stop();
  }
  if (proxy_) {
    proxy_->Disconnect();
  }
  // Members go in reverse order before QObject deletes the remaining children, which also
  // releases the shared Qt objects (tray, dialogs, timers) first.
}

UserSessionState MainWindow::GetState() const { return userSession_->state_; }

void MainWindow::SetState(UserSessionState state) { userSession_->state_ = state; }

// If no view serves the state, the logout view is used instead.
std::shared_ptr<UiViewer> MainWindow::CurrentView() {
  auto it = uiViewers_.find(GetState());
  return it != uiViewers_.end() ? it->second : uiViewers_.at(kSessionLogout);
}

void MainWindow::SetDefaultSelectedCountry() {
  selectedCountryCode_ = Config::config_file_->GetCountryCode();
}

void MainWindow::InitConnectSlots() {
  // Each name must match a key in the view's action map, or GetQAction returns null for it.
  const std::vector<std::pair<const char*, void (MainWindow::*)()>> entries = {
      {"Connect", &MainWindow::onConnect},
      {"Disconnect", &MainWindow::onDisconnect},
      {"Auto Mode", &MainWindow::onAutoMode},
      {"Global Mode", &MainWindow::onGlobalMode},
      {"TUN Mode", &MainWindow::onTunMode},
      {"Switch Account", &MainWindow::DoLogin},
      {"Buy", &MainWindow::onBuy},
      {"Upgrade", &MainWindow::onUpgrade},
      {"Clear DNS Cache", &MainWindow::onClearDnsCache},
      {"About", &MainWindow::onAbout},
      {"Log Out", &MainWindow::onLogout},
      {"Help", &MainWindow::onHelp},
  };
  for (const auto& entry : entries) {
    connect(GetQAction(entry.first).get(), &QAction::triggered, this, entry.second);
  }
  connect(GetQAction("Exit").get(), &QAction::triggered, qApp, &QCoreApplication::quit);
  connect(uiViewer_->GetSwitchCountryMenu().get(), SIGNAL(triggered(QAction*)), this,
          SLOT(onCountryActionSelected(QAction*)));
}

void MainWindow::RefreshUI() {
  auto view = CurrentView();
  view->RefreshUI();
  // Exactly one mode is checked, the one that equals proxyMode_.
  GetQAction("Auto Mode")->setChecked(proxyMode_ == kProxyModeAuto);
  GetQAction("Global Mode")->setChecked(proxyMode_ == kProxyModeGlobal);
  GetQAction("TUN Mode")->setChecked(proxyMode_ == kProxyModeTun);
  for (QAction* action : view->GetCountryActions()) {
    const Country country = action->data().value<Country>();
    // A country entry is checked only if its code equals the selected code.
    action->setChecked(country.countryCode == selectedCountryCode_);
  }
}

std::map<std::string, std::shared_ptr<QAction>> MainWindow::GetQActionsAll() {
  return CurrentView()->GetQActions();
}

std::shared_ptr<QAction> MainWindow::GetQAction(const std::string& name) {
  // Takes the current view's map by value, so the result depends on the state at the moment of the
  // call.
  auto actions = GetQActionsAll();
  auto it = actions.find(name);
  return it != actions.end() ? it->second : nullptr;
}

void MainWindow::SetMenusEnabled(bool enabled) { CurrentView()->SetMenusEnabled(enabled); }

bool MainWindow::CheckForceUpgrade() {
  // Forces the upgrade box only when the session both demands and needs an upgrade.
  if (userSession_->forceUpgrade_ && userSession_->NeedUpgrade()) {
    onUpgrade();
    return true;
  }
  return false;
}

void MainWindow::onConnect() {
  if (CheckForceUpgrade()) {
    return;
  }
  switch (GetState()) {
    case kSessionExpired:
      MessageDlg::ShowMessageBox(this, "Membership Expired", 0, kMessageIconInfo);
      GetQAction("Buy")->activate(QAction::Trigger);
      break;
    case kSessionDisconnected:
      // Set before DoAfterLogin, whose connected branch then runs the sync with its "Connecting"
      // box.
      SetState(kSessionConnected);
      DoAfterLogin(false, false);
      break;
    case kSessionLogout:
      DoLogin();
      break;
    case kSessionConnected:
      break;
  }
}

void MainWindow::onDisconnect() {
  // A node attempt still waiting for its probe ends with the connection, or it would connect
  // after the user has disconnected.
  activeAttempt_ = 0;
  proxy_->Disconnect();
  SetState(kSessionDisconnected);
  RefreshUI();
}

void MainWindow::DoLogin() {
  // The tray stays off for the whole login, including the dialog's nested loop.
  SetMenusEnabled(false);
  SetDefaultSelectedCountry();
  show();
  LoginDlg dlg(serverCheckerWeb_, userSession_, this);
  // Runs once the dialog's own loop has started; the dialog as context drops it if the dialog
  // is gone first.
  QTimer::singleShot(0, &dlg, [&dlg]() {
    if (dlg.autoLogin_) {
      dlg.ClickLogin();
    }
  });
  const int result = dlg.exec();
  hide();
  SetMenusEnabled(true);
  // A new login drops any running connection, then syncs with a refreshed local lookup.
  if (result == QDialog::Accepted) {
    if (proxy_) {
      proxy_->Disconnect();
    }
    DoAfterLogin(true, false);
  } else if (dlg.accountHintClicked_) {
    MessageDlg hint(kMessageDlgUsePhoneCreateAccount, "", this, 0);
    hint.exec();
    // After the hint box, the login dialog opens again inside this call.
    DoLogin();
  }
}

void MainWindow::SwitchProxyMode(ProxyMode mode) {
  if (mode == proxyMode_) {
    RefreshUI();
    return;
  }
  // The mode is saved before any reconnect, so a failure there still leaves the new mode stored.
  const ProxyMode old = proxyMode_;
  proxyMode_ = mode;
  Config::config_file_->SaveProxyMode(mode);
  if (GetState() == kSessionConnected) {
    activeAttempt_ = 0;
    proxy_->Disconnect();
    // Shows the disconnected tray for a moment, then marks the session connected so that the steps
    // below treat it as a connect attempt.
    SetState(kSessionDisconnected);
    RefreshUI();
    SetState(kSessionConnected);
    connectingDlg_.reset();
    connectingDlg_ = std::make_shared<MessageDlg>(kMessageDlgConnecting, "", this, 0);
    connectingDlg_->show();
    connectingDlg_->SetConnectingAnimation(true);
    SetMenusEnabled(false);
    // The synced profiles can be reused between Auto and Global, for example Auto to Global goes
    // straight to DoAfterSync. Any switch to or from TUN syncs again, because the sync request
    // asks for the "tun" protocol only in TUN mode.
    if (old != kProxyModeTun && mode != kProxyModeTun) {
      DoAfterSync();
      RefreshUI();
      return;
    }
    DoAfterLogin(false, false);
  }
  RefreshUI();
}

void MainWindow::onAutoMode() { SwitchProxyMode(kProxyModeAuto); }

void MainWindow::onGlobalMode() { SwitchProxyMode(kProxyModeGlobal); }

void MainWindow::onTunMode() { SwitchProxyMode(kProxyModeTun); }

void MainWindow::onCountryActionSelected(QAction* action) {
  const Country country = action->data().value<Country>();
  if (country.countryCode == selectedCountryCode_) {
    RefreshUI();
    return;
  }
  selectedCountryCode_ = country.countryCode;
  Config::config_file_->SaveCountryCode(selectedCountryCode_);
  // The choice is saved in every state, so the next connect uses it.
  if (GetState() == kSessionLogout) {
    // Without an account there is nothing to reconnect: the choice waits for the next login.
  } else if (!country.vip) {
    // A free location reconnects; when the session was disconnected, picking one also starts a
    // connect through onConnect.
    activeAttempt_ = 0;
    proxy_->Disconnect();
    SetState(kSessionDisconnected);
    RefreshUI();
    onConnect();
  } else if (!vipDlg_) {
    show();
    vipDlg_ = std::make_shared<MessageDlg>(kMessageDlgUpgradeToVip,
                                           "Visit our website to buy VIP services.", this, 0);
    vipDlg_->SetGoURL(userSession_->backupWebsiteUrl_);
    vipDlg_->exec();
    vipDlg_.reset();
    hide();
  }
  RefreshUI();
}

void MainWindow::onBuy() { QDesktopServices::openUrl(ToUrl(userSession_->GetBackupWebsiteURL())); }

void MainWindow::onHelp() {
  // The website address is stored with or without its final "/"; the page follows one "/".
  std::string site = userSession_->GetBackupWebsiteURL();
  while (!site.empty() && site.back() == '/') site.pop_back();
  QDesktopServices::openUrl(ToUrl(site + "/instructions.html#desktop-user-manual"));
}

void MainWindow::onUpgrade() {
  // The timer can call this again during the box's loop; the set pointer turns that second call
  // away.
  if (upgradeDlg_) {
    return;
  }
  show();
  std::string text =
      "You're running on the latest version\n" + Config::config_base_.desk_version;
  // Without a newer release, the box shows this build's version and has no link.
  const bool needUpgrade = userSession_->NeedUpgrade();
  if (needUpgrade) {
    text = userSession_->deskVersion_ + " is released, upgrade now!\n" +
           userSession_->upgradeContent_;
  }
  upgradeDlg_ = std::make_shared<MessageDlg>(kMessageDlgUpgrade, text, this, 0);
  if (needUpgrade) {
    upgradeDlg_->SetGoURL(userSession_->upgradeUrl_);
  }
  upgradeDlg_->exec();
  upgradeDlg_.reset();
  hide();
}

bool MainWindow::CheckVersion() {
  // The timer ignores the return value; it tells other callers whether the box was shown.
  if (userSession_->NeedUpgrade()) {
    onUpgrade();
    return true;
  }
  return false;
}

void MainWindow::onAbout() {
  if (aboutDlg_) {
    return;
  }
  show();
  const std::string expire =
      userSession_->expireTime_.empty() ? std::string("-") : userSession_->expireTime_;
  const std::string text = "Expire on " + expire + "\n" + "Version " + kClientVersion;
  aboutDlg_ = std::make_shared<MessageDlg>(kMessageDlgInfo, text, this, 0);
  aboutDlg_->exec();
  aboutDlg_.reset();
  hide();
}

void MainWindow::RemindMembershipToBeExpired() {
  const std::string expire = userSession_->expireTime_;
  if (expire.empty()) {
    return;
  }
  // The stored expiry has the form MM-dd-yyyy. An expiry 3 days ahead gives days 3 and shows the
  // box; at 4 days nothing is shown.
  const QDate date = QDate::fromString(QString::fromStdString(expire), "MM-dd-yyyy");
  const int days = static_cast<int>(QDate::currentDate().daysTo(date));
  if (days > 3) {
    return;
  }
  show();
  const std::string text = "Your membership will expire on " + expire + ", " +
                           std::to_string(days) + " days left.";
  auto reminder = std::make_shared<MessageDlg>(kMessageDlgInfo, text, this, 0);
  reminder->exec();
  reminder.reset();
  hide();
}

void MainWindow::onLogout() {
  // The session is logged out and the tray redrawn before the request, so a failed request leaves
  // the client logged out anyway.
  activeAttempt_ = 0;
  proxy_->Disconnect();
  userSession_->Logout();
  RefreshUI();
  // The same text as the plain joined form for every real device id, but one with a quote or
  // backslash cannot break the request.
  const std::string body = MakePostJsonLogout(userSession_->GetLocalDevice().device_id);
  // While the request waits, onNetworkReply can tell a reply with no api apart from others by this
  // path. The outer path is put back for the request it belongs to.
  const std::string outer = requestPath_;
  requestPath_ = "/open/pc/logout";
  networkManagerWrapper_->DoRequest("/open/pc/logout", body);
  requestPath_ = outer;
}

void MainWindow::onClearDnsCache() {
  try {
    std::string idKey;
    std::string oneTimeKey;
    ProxyWorker::GetOlmKey(idKey, oneTimeKey);
    // Without an identity key there is no helper to call, and nothing is shown.
    if (idKey.empty()) {
      return;
    }
    auto worker = std::make_shared<httplib::RpcWorkerClearDnsCache>();
    const std::string reply = worker->Call("{}", idKey, oneTimeKey);
    // Only the exact reply "OK" shows a box; any other reply is silent.
    if (reply == "OK") {
      MessageDlg::ShowMessageBox(this, "DNS cache cleared", 0, kMessageIconOk);
    }
  } catch (const std::exception* e) {
    // The Olm layer throws its errors by pointer; an unreadable reply counts as no helper.
    delete e;
  } catch (...) {
  }
}

void MainWindow::TearDown() {
  // Only a connected session is disconnected here; the Exit action then quits the application
  // through its connection to quit.
  if (proxy_ && userSession_ && GetState() == kSessionConnected) {
    proxy_->Disconnect();
    SetState(kSessionDisconnected);
    RefreshUI();
  }
  GetQAction("Exit")->activate(QAction::Trigger);
}

}  // namespace tavrinvpn

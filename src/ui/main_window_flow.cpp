#include "main_window.h"

#include "config.h"
#include "local_info.h"
#include "local_info_checker.h"
#include "message_dlg.h"
#include "api_requests.h"
#include "network_manager_wrapper.h"
#include "os_util.h"
#include "proxy.h"
#include "proxy_worker.h"
#include "select_phone_dlg.h"
#include "telnet_proxy.h"
#include "text_utils.h"
#include "ui_viewer.h"
#include "user_session.h"

#include <QJsonObject>
#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace tavrinvpn {

namespace {

const char kSyncPath[] = "/open/pc/sync-nodes";
const char kLogoutPath[] = "/open/pc/logout";
const char kNoNodeConnectedText[] = "Failed to connect to any node.\nPlease try later.";
// Broken into lines that fit the message box.
const char kNoTunNodeText[] =
    "TUN Mode is not available\nfor this location, please choose\nanother location or mode.";

}  // namespace

void MainWindow::DoAfterLogin(const bool& refresh, const bool& selectPhone) {
  switch (GetState()) {
    case kSessionConnected:
      if (selectPhone && userSession_->GetAccountDevices().size() >= 2) {
        SelectPhoneDlg dlg(userSession_, this);
        dlg.exec();
      }
      DoSyncWithUI(refresh);
      break;
    case kSessionExpired:
      CallSyncNodesAPI(refresh);
      MessageDlg::ShowMessageBox(this, "Membership Expired", 0, kMessageIconInfo);
      GetQAction("Buy")->activate(QAction::Trigger);
      break;
    default:
      break;
  }
  InitCountryActions();
}

void MainWindow::DoSyncWithUI(const bool& refresh) {
  connectingDlg_.reset();
  connectingDlg_ = std::make_shared<MessageDlg>(kMessageDlgConnecting, "", this, 0);
  connectingDlg_->show();
  connectingDlg_->SetConnectingAnimation(true);
  SetMenusEnabled(false);
  CallSyncNodesAPI(refresh);
}

void MainWindow::CallSyncNodesAPI(const bool& refresh) {
  if (lookingUpLocalInfo_) {
    // A lookup is waiting further down this thread's stack and holds the checker's lock: sync
    // once it has returned instead of locking again.
    syncAfterLookup_ = true;
    return;
  }
  // The checker keeps its last callback; it must not point into this frame once it is gone.
  struct Lookup {
    bool answered = false;
    LocalInfo info;
  };
  auto lookup = std::make_shared<Lookup>();
  lookingUpLocalInfo_ = true;
  localInfoChecker_->FetchLocalInfo(refresh, [lookup](bool, LocalInfo result) {
    lookup->answered = true;
    lookup->info = std::move(result);
  });
  lookingUpLocalInfo_ = false;
  // The sync request waits in a nested loop of its own; it is sent after the lookup has
  // released its lock, so nothing re-entered from that loop can run into it.
  onLocalInfoReady(lookup->answered, lookup->info);
  if (syncAfterLookup_) {
    syncAfterLookup_ = false;
    CallSyncNodesAPI(false);
  }
}

void MainWindow::onLocalInfoReady(bool /*ok*/, const LocalInfo& info) {
  const std::string protocol =
      proxyMode_ == kProxyModeTun ? std::string("tun") : userSession_->protocol_;
  const BindDevice local = userSession_->GetLocalDevice();
  const std::string body = MakePostJsonSync(
      protocol, local.device_os, local.device_id, userSession_->phoneDeviceId_,
      userSession_->userProfiles_.username, Config::config_base_.desk_version,
      selectedCountryCode_, info.continent_code, info.country_code);
  const unsigned repliesBefore = syncReplies_;
  const std::string outer = requestPath_;
  requestPath_ = kSyncPath;
  networkManagerWrapper_->DoRequest(kSyncPath, body);
  requestPath_ = outer;
  if (syncReplies_ == repliesBefore) {
    // No reply will come (no API server known): end the attempt instead of leaving the
    // "Connecting" box up with the tray disabled.
    CloseConnectingDlg();
    if (GetState() == kSessionConnected) {
      proxy_->Disconnect();
      SetState(kSessionDisconnected);
    }
    RefreshUI();
  }
}

void MainWindow::onNetworkReply(const std::string& err, int code, const std::string& api,
                                const QJsonDocument& doc) {
  // A failed reply carries no api text; a well-formed envelope still names its path, else the
  // request in flight does.
  std::string path = api;
  if (path.empty()) {
    path = doc.object().value("api").toString().toStdString();
  }
  if (path.empty()) {
    path = requestPath_;
  }
  if (path == kSyncPath) {
    ++syncReplies_;
  }
  if (!err.empty()) {
    if (path == kLogoutPath) {
      // The session is already logged out; a failed logout request only reports itself.
      MessageDlg::ShowMessageBox(this, MaskErrorMsg(err), 3, kMessageIconError);
      return;
    }
    if (path == kSyncPath && IsLogoutCodeWhenSync(code)) {
      // The service logged the account out: the session applies it and the user sees why.
      ApplySyncReply(doc);
      return;
    }
    FailSync(MaskErrorMsg(err));
    return;
  }
  if (api == kSyncPath) {
    ApplySyncReply(doc);
  }
}

void MainWindow::ApplySyncReply(const QJsonDocument& doc) {
  const std::string error = userSession_->DoSync(Config::config_base_.socks_port, doc);
  const bool loggedOutByService =
      userSession_->stateChanged_ && GetState() == kSessionLogout;
  if (!error.empty() && !loggedOutByService) {
    FailSync(error);
    return;
  }
  DoAfterSync();
}

void MainWindow::FailSync(const std::string& text) {
  CloseConnectingDlg();
  // The box runs a nested loop: an entry chosen there would run in the middle of this step.
  SetMenusEnabled(false);
  SetState(kSessionDisconnected);
  MessageDlg::ShowMessageBox(this, text, 3, kMessageIconError);
  EndAttemptDisconnected();
}

void MainWindow::EndAttemptDisconnected() {
  proxy_->Disconnect();
  SetState(kSessionDisconnected);
  RefreshUI();
  SetMenusEnabled(true);
}

void MainWindow::InitCountryActions() {
  auto view = CurrentView();
  view->RefreshUI();
  view->ReInitCountryActions();
  RefreshUI();
}

void MainWindow::DoAfterSync() {
  std::unique_lock<std::mutex> lock(syncMutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    // Re-entered from a box of the running step on this same thread: run after it.
    afterSyncPending_ = true;
    return;
  }
  if (userSession_->stateChanged_) {
    proxy_->Disconnect();
    RefreshUI();
    CloseConnectingDlg();
    // The tray stays off while the boxes of this step are up, as in FailSync.
    SetMenusEnabled(false);
    CheckForceUpgrade();
    NotifyLogoutMsgWhenSync();
    SetMenusEnabled(true);
  } else {
    const std::vector<ProxyProfile> profiles = userSession_->GetProxyProfiles();
    if (GetState() == kSessionConnected) {
      if (profiles.empty()) {
        const std::string text =
            proxyMode_ == kProxyModeTun
                ? "No peer nodes for TUN Mode,\nplease try another location."
                : "No peer nodes for this location,\nplease try another one.";
        CloseConnectingDlg();
        SetMenusEnabled(false);
        MessageDlg::ShowMessageBox(this, text, 0, kMessageIconInfo);
        EndAttemptDisconnected();
      } else {
        DoConnectProxy(0, profiles);
      }
    } else {
      CloseConnectingDlg();
    }
  }
  lock.unlock();
  if (afterSyncPending_) {
    afterSyncPending_ = false;
    QTimer::singleShot(0, this, [this]() { DoAfterSync(); });
  }
}

void MainWindow::DoConnectProxy(int index, const std::vector<ProxyProfile>& profiles) {
  const int count = static_cast<int>(profiles.size());
  ProxyProfile profile;
  // Nodes that the current mode cannot use are passed over in this loop: the list comes from
  // the service and may be long.
  for (; index < count; ++index) {
    profile = profiles[index];
    if (proxy_->IsRunning() &&
        (!userSession_->nodesChanged_ || proxy_->GetConnectedHost() == profile.ip)) {
      // The running connection stays; the attempt ends here, and so does its "Connecting" box.
      CloseConnectingDlg();
      return;
    }
    CompleteProfile(profile);
    // A node without a TUN core would run cores that capture nothing while the tray says
    // "Connected": it is not tried in TUN mode.
    if (proxyMode_ != kProxyModeTun || CarriesCurrentMode(profile)) break;
  }
  if (index >= count) {
    proxy_->Disconnect();
    SetState(kSessionDisconnected);
    RefreshUI();
    if (connectingDlg_) {
      // Without a node that can carry TUN mode no node was tried at all; the user has to pick
      // another location or mode, not wait and try later.
      const bool tunUnavailable =
          proxyMode_ == kProxyModeTun &&
          std::none_of(profiles.begin(), profiles.end(), [this](ProxyProfile profile) {
            CompleteProfile(profile);
            return CarriesCurrentMode(profile);
          });
      CloseConnectingDlg();
      // The box runs a nested loop: the tray stays off until the attempt has ended.
      SetMenusEnabled(false);
      MessageDlg::ShowMessageBox(this, tunUnavailable ? kNoTunNodeText : kNoNodeConnectedText, 3,
                                 kMessageIconError);
      SetMenusEnabled(true);
    }
    RefreshUI();
    return;
  }
  ProbeAttempt attempt;
  attempt.profile = std::move(profile);
  attempt.index = index;
  attempt.profiles = profiles;
  attempt.started.start();
  qInfo() << "------------> Start Connecting: " << attempt.profile.ip.c_str();

  const unsigned serial = ++attemptSerial_;
  activeAttempt_ = serial;
  // The result is handled outside the probe's callback: the probe's lock is then free for the
  // nested loops of the connect step, and the probe may be replaced without running into itself.
  telnetProxy_ =
      std::make_shared<TelnetProxy>(attempt.profile, [this, serial, attempt](bool reachable) {
        QTimer::singleShot(0, this, [this, serial, attempt, reachable]() {
          if (serial != activeAttempt_) {
            return;  // a replaced probe, or a second result of the same one
          }
          activeAttempt_ = 0;
          onProbeResult(attempt, reachable);
        });
      });
  telnetProxy_->ConnectToRemoteHost();
}

void MainWindow::CompleteProfile(ProxyProfile& profile) {
  const ConfigBase& base = Config::config_base_;
  profile.str_params["protocol"] = userSession_->protocol_;
  profile.str_params["exePath"] = base.exe_path;
  profile.bridge_exe_path = osUtil_->GetBridge();
  profile.bridge_global_conf_path = base.exe_path + "/../Resources/tavrin-global-bridge.conf";
  profile.http_port = base.http_port;
  profile.tunnel_exe_path = osUtil_->GetTunnel();
  profile.obfs_exe_path = osUtil_->GetObfs();
  profile.obfs_port = base.obfs_port;
  profile.bt_acl_path = base.exe_path + "/../Resources/bt.acl";
  profile.proxy_mode = proxyMode_;
}

bool MainWindow::CarriesCurrentMode(const ProxyProfile& profile) {
  // The workers that a connect would start; made here only to be asked, never started.
  for (const std::shared_ptr<ProxyWorker>& worker : osUtil_->GetProxyWorker(profile, nullptr)) {
    if (worker->IsHit()) return true;
  }
  return false;
}

void MainWindow::onProbeResult(const ProbeAttempt& attempt, bool reachable) {
  const ProxyProfile& profile = attempt.profile;
  const char* ip = profile.ip.c_str();
  if (!reachable) {
    proxy_->Disconnect();
    DoConnectProxy(attempt.index + 1, attempt.profiles);
    return;
  }
  QElapsedTimer connectTimer;
  connectTimer.start();
  qInfo() << "Do connect: " << ip;
  const bool ok = proxy_->Connect(profile, this);
  qInfo() << "Done connect: " << ip;
  qInfo() << "Do Connection Time: " << connectTimer.elapsed();
  if (!ok) {
    qInfo() << "------------> Connection Failed: " << ip;
    qInfo() << "------------> Connection Time: " << attempt.started.elapsed();
    QElapsedTimer disconnectTimer;
    disconnectTimer.start();
    qInfo() << "Start Disconnect: " << ip;
    proxy_->Disconnect();
    qInfo() << "Disconnect Completed: " << ip;
    qInfo() << "Disconnect Time: " << disconnectTimer.elapsed();
    DoConnectProxy(attempt.index + 1, attempt.profiles);
    return;
  }
  qInfo() << "------------> Connected: " << ip;
  qInfo() << "------------> Connection Time: " << attempt.started.elapsed();
  // Named before the box: a location or mode chosen inside the box's loop connects again and
  // names its own location, which must still stand when this box has closed.
  GetQAction("Connected")->setText(QString::fromStdString("Connected(" + profile.country_name + ")"));
  if (connectingDlg_) {
    CloseConnectingDlg();
    const std::string protocol = profile.GetProtocol();
    std::string text;
    if (protocol == "ss") {
      text = "Connected.";
    } else if (protocol == "trojan") {
      text = "Connected!";
    }
    MessageDlg box(kMessageDlgConnected, text + " (" + profile.country_name + ")", this, 3);
    box.exec();
  }
  RefreshUI();
}

void MainWindow::CloseConnectingDlg() {
  if (connectingDlg_) {
    auto dlg = std::move(connectingDlg_);
    dlg->SetConnectingAnimation(false);
    dlg->accept();
  }
  SetMenusEnabled(true);
}

void MainWindow::NotifyLogoutMsgWhenSync() {
  if (!userSession_->lastMessage_.empty()) {
    MessageDlg::ShowMessageBox(this, userSession_->lastMessage_, 0, kMessageIconInfo);
    userSession_->lastMessage_ = "";
  }
}

}  // namespace tavrinvpn

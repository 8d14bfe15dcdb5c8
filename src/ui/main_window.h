#pragma once

#include "proxy_mode.h"
#include "proxy_profile.h"
#include "user_session_state.h"

#include <QAction>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMainWindow>
#include <QTimer>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavrinvpn {

class LocalInfoChecker;
class MessageDlg;
class NetworkManagerWrapper;
class OsUtil;
class Proxy;
class ServerCheckerNode;
class ServerCheckerWeb;
class TelnetProxy;
class UiViewer;
class UserSession;
struct LocalInfo;

// The controller of the tray client: owns the session, the connection, the API client, the tray
// views and the dialogs, and drives login, sync and connect from the tray entries. Its own window
// stays hidden and is shown only as the parent of a modal dialog.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent);
  ~MainWindow() override;

  void SetDefaultSelectedCountry();
  void InitConnectSlots();
  void RefreshUI();
  std::map<std::string, std::shared_ptr<QAction>> GetQActionsAll();
  std::shared_ptr<QAction> GetQAction(const std::string& name);
  void SetMenusEnabled(bool enabled);
  void SwitchProxyMode(ProxyMode mode);
  bool CheckForceUpgrade();

  // The login, sync and connect flow.
  void onNetworkReply(const std::string& err, int code, const std::string& api,
                      const QJsonDocument& doc);
  void DoAfterLogin(const bool& refresh, const bool& selectPhone);
  void DoSyncWithUI(const bool& refresh);
  void CallSyncNodesAPI(const bool& refresh);
  void InitCountryActions();
  void DoAfterSync();
  void DoConnectProxy(int index, const std::vector<ProxyProfile>& profiles);
  void CloseConnectingDlg();
  void NotifyLogoutMsgWhenSync();

  std::shared_ptr<UserSession> GetUserSession() const { return userSession_; }
  std::shared_ptr<UiViewer> GetUiViewer() const { return uiViewer_; }
  ProxyMode GetProxyMode() const { return proxyMode_; }

 public slots:
  void TearDown();
  void onConnect();
  void onDisconnect();
  void onBuy();
  void onUpgrade();
  void onAbout();
  void onLogout();
  void onHelp();
  void onAutoMode();
  void onGlobalMode();
  void onTunMode();
  void onClearDnsCache();
  bool CheckVersion();
  void DoLogin();
  void onCountryActionSelected(QAction* action);
  void RemindMembershipToBeExpired();

 private:
  // What one node attempt carries from its probe to its result.
  struct ProbeAttempt {
    ProxyProfile profile;
    int index = 0;
    std::vector<ProxyProfile> profiles;
    QElapsedTimer started;
  };

  void onLocalInfoReady(bool ok, const LocalInfo& info);
  void onProbeResult(const ProbeAttempt& attempt, bool reachable);
  void ApplySyncReply(const QJsonDocument& doc);
  void FailSync(const std::string& text);
  // Disconnects, shows the disconnected tray and gives the tray back to the user.
  void EndAttemptDisconnected();
  // Fills in what the sync reply leaves out of a profile: local ports, paths, protocol, mode.
  void CompleteProfile(ProxyProfile& profile);
  // Whether some core of the profile takes part in the current proxy mode.
  bool CarriesCurrentMode(const ProxyProfile& profile);
  void SetState(UserSessionState state);
  UserSessionState GetState() const;
  std::shared_ptr<UiViewer> CurrentView();

  std::shared_ptr<Proxy> proxy_;
  std::shared_ptr<UserSession> userSession_;
  std::shared_ptr<NetworkManagerWrapper> networkManagerWrapper_;
  std::shared_ptr<UiViewer> uiViewer_;
  std::map<UserSessionState, std::shared_ptr<UiViewer>> uiViewers_;
  std::shared_ptr<MessageDlg> connectingDlg_;
  std::shared_ptr<MessageDlg> upgradeDlg_;
  std::shared_ptr<MessageDlg> vipDlg_;
  std::shared_ptr<MessageDlg> aboutDlg_;
  std::shared_ptr<LocalInfoChecker> localInfoChecker_;
  std::shared_ptr<TelnetProxy> telnetProxy_;
  std::shared_ptr<QTimer> checkVersionTimer_;
  std::shared_ptr<QTimer> remindMembershipTimer_;
  std::shared_ptr<OsUtil> osUtil_;
  std::shared_ptr<ServerCheckerWeb> serverCheckerWeb_;
  std::shared_ptr<ServerCheckerNode> serverCheckerNode_;
  ProxyMode proxyMode_ = kProxyModeGlobal;
  std::string selectedCountryCode_;
  std::mutex syncMutex_;

  // Re-entry through nested event loops (modal boxes, request waits) is deferred, never run
  // into a held lock: a second after-sync step or lookup runs once the first has finished.
  bool afterSyncPending_ = false;
  bool lookingUpLocalInfo_ = false;
  bool syncAfterLookup_ = false;
  // The API path of the request in flight, so that a failed reply is told apart.
  std::string requestPath_;
  // Counts sync replies, so that a sync request that got none ends its "Connecting" box.
  unsigned syncReplies_ = 0;
  // The node attempt whose probe result is awaited; 0 when none.
  unsigned activeAttempt_ = 0;
  unsigned attemptSerial_ = 0;
};

}  // namespace tavrinvpn

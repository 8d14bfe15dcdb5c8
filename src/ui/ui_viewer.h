#pragma once

#include "user_session_state.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QSystemTrayIcon>

#include <map>
#include <memory>
#include <string>

class QWidget;

namespace tavrinvpn {

class UserSession;

// The tray icon and its menu. InitUIs builds them once on a base view; the four state views are
// copies of it that share the same Qt objects and differ only in RefreshUI.
class UiViewer {
 public:
  static const std::string kSwitchCountryKey;

  UiViewer(std::shared_ptr<UserSession> session, QWidget* parent);
  explicit UiViewer(QWidget* parent);
  UiViewer(const UiViewer& other) = default;
  UiViewer& operator=(const UiViewer& other) = default;

  virtual void RefreshUI() {}
  virtual UserSessionState GetSessionState() { return static_cast<UserSessionState>(0); }
  virtual void ReInitCountryActions();

  void InitUIs();
  void AddQAction(const std::string& name, bool separator);
  void AddQMemu(const std::string& name);
  void HideAll();
  std::map<std::string, std::shared_ptr<QAction>> GetQActions();
  std::shared_ptr<QMenu> GetQTrayMenus();
  std::shared_ptr<QMenu> GetSwitchCountryMenu();
  QList<QAction*> GetCountryActions();
  void SetMenusEnabled(bool enabled);
  std::shared_ptr<QSystemTrayIcon> GetTrayIcon() { return qTrayIcon_; }

 protected:
  // Shared steps of the state views.
  void Show(const std::string& name);
  void ShowBuyUnlessStore();
  void SetText(const std::string& name, const char* text);
  void SetTrayIcon(const char* path);

  QWidget* parent_;
  std::shared_ptr<QSystemTrayIcon> qTrayIcon_;
  std::shared_ptr<QMenu> qTrayMenu_;
  std::map<std::string, std::shared_ptr<QAction>> qActions_;
  std::map<std::string, std::shared_ptr<QMenu>> qMenus_;
  std::shared_ptr<UserSession> userSession_;
};

}  // namespace tavrinvpn

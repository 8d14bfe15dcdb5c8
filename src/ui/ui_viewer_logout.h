#pragma once

#include "ui_viewer.h"

namespace tavrinvpn {

// The tray while logged out: "Connect" and "Login", no "Log Out".
class UiViewerLogout : public UiViewer {
 public:
  explicit UiViewerLogout(const UiViewer& base) : UiViewer(base) {}

  void RefreshUI() override;
  UserSessionState GetSessionState() override { return kSessionLogout; }
};

}  // namespace tavrinvpn

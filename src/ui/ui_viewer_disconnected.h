#pragma once

#include "ui_viewer_logout.h"

namespace tavrinvpn {

// The tray while logged in but not connected: the logged-out view plus the account entries.
class UiViewerDisconnected : public UiViewerLogout {
 public:
  explicit UiViewerDisconnected(const UiViewer& base) : UiViewerLogout(base) {}

  void RefreshUI() override;
  UserSessionState GetSessionState() override { return kSessionDisconnected; }
};

}  // namespace tavrinvpn

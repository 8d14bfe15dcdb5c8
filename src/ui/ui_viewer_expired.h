#pragma once

#include "ui_viewer.h"

namespace tavrinvpn {

// The tray while the membership has expired: no connect, "Membership Expired" shown.
class UiViewerExpired : public UiViewer {
 public:
  explicit UiViewerExpired(const UiViewer& base) : UiViewer(base) {}

  void RefreshUI() override;
  UserSessionState GetSessionState() override { return kSessionExpired; }
};

}  // namespace tavrinvpn

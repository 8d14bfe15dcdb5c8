#pragma once

#include "ui_viewer.h"

namespace tavrinvpn {

// The tray while connected: the location, "Disconnect" and the connected icon.
class UiViewerConnected : public UiViewer {
 public:
  explicit UiViewerConnected(const UiViewer& base) : UiViewer(base) {}

  void RefreshUI() override;
  UserSessionState GetSessionState() override { return kSessionConnected; }
};

}  // namespace tavrinvpn

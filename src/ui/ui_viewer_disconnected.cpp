/*
 * Builds on the logged-out view, then adds the account entries and sets the plain tray icon.
 */
#include "ui_viewer_disconnected.h"

namespace tavrinvpn {

void UiViewerDisconnected::RefreshUI() {
  UiViewerLogout::RefreshUI();
  SetText("Switch Account", "Switch Account");
  Show("Log Out");
  SetTrayIcon(":/icons/tray-icon.png");
}

}  // namespace tavrinvpn

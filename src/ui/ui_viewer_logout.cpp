/*
 * Builds the logged-out tray menu: it hides everything, then shows connect, the proxy modes and
 * the tools, with Switch Account relabelled Login.
 */
#include "ui_viewer_logout.h"

namespace tavrinvpn {

void UiViewerLogout::RefreshUI() {
  HideAll();
  Show("Connect");
  Show("Auto Mode");
  Show("Global Mode");
  Show("TUN Mode");
  ShowBuyUnlessStore();
  Show("Switch Account");
  SetText("Switch Account", "Login");
  Show("Upgrade");
  Show("Clear DNS Cache");
  Show("About");
  Show("Help");
  Show("Exit");
  SetTrayIcon(":/icons/tray-icon.png");
}

}  // namespace tavrinvpn

/*
 * The connected tray view starts from HideAll, so only the entries named here show; "Connect",
 * "Membership Expired" and the location submenu stay hidden, and the connected icon is set.
 */
#include "ui_viewer_connected.h"

namespace tavrinvpn {

void UiViewerConnected::RefreshUI() {
  HideAll();
  Show("Connected");
  Show("Disconnect");
  Show("Auto Mode");
  Show("Global Mode");
  Show("TUN Mode");
  ShowBuyUnlessStore();
  Show("Switch Account");
  // Sets the label explicitly, as the views share one action whose text any of them may change.
  SetText("Switch Account", "Switch Account");
  Show("Upgrade");
  Show("Clear DNS Cache");
  Show("About");
  Show("Help");
  Show("Log Out");
  Show("Exit");
  SetTrayIcon(":/icons/connected.png");
}

}  // namespace tavrinvpn

/*
 * The expired-membership view: after HideAll it shows "Membership Expired" in place of the connect
 * entries, keeps the modes, buying and account entries, and sets the plain tray icon.
 */
#include "ui_viewer_expired.h"

namespace tavrinvpn {

void UiViewerExpired::RefreshUI() {
  HideAll();
  Show("Membership Expired");
  Show("Auto Mode");
  Show("Global Mode");
  Show("TUN Mode");
  ShowBuyUnlessStore();
  Show("Switch Account");
  SetText("Switch Account", "Switch Account");
  Show("Upgrade");
  Show("Clear DNS Cache");
  Show("About");
  Show("Help");
  Show("Log Out");
  Show("Exit");
  SetTrayIcon(":/icons/tray-icon.png");
}

}  // namespace tavrinvpn

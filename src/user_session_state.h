/*
 * The four session states, from logged out to expired membership.
 */
#pragma once

namespace tavrinvpn {

enum UserSessionState {
  kSessionLogout = 1,
  kSessionConnected = 2,
  kSessionDisconnected = 3,
  kSessionExpired = 4,
};

}  // namespace tavrinvpn

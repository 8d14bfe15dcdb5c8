#pragma once

namespace tavrinvpn {

// The client's version: sent to the service, shown in the tray and the About box, and the key
// of the single-instance lock.
inline constexpr char kClientVersion[] = "1.8.0-29";

}  // namespace tavrinvpn

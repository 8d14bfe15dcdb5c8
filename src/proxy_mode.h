#pragma once

namespace tavrinvpn {

// Routing mode of a connection; the values are stored in the settings file as decimal text.
enum ProxyMode {
  kProxyModeAuto = 0,
  kProxyModeGlobal = 1,
  kProxyModeTun = 2,
};

}  // namespace tavrinvpn

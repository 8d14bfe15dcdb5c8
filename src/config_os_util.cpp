/*
 * Supplies a new macOS helper on each call, built from the configured SOCKS port and program
 * folder.
 */
#include "config.h"
#include "os_util_mac.h"

namespace tavrinvpn {

std::shared_ptr<OsUtil> Config::GetOsUtil() {
  return std::make_shared<OsUtilMac>(config_base_.socks_port, config_base_.exe_path);
}

}  // namespace tavrinvpn

/*
 * Builds the profile value that every worker keeps its own copy of: the default constructor zeroes
 * the ports and picks the automatic mode with every string and option map empty, the full one
 * copies each field from its argument, and the two getters read text options without changing the
 * map, so they also work on a const profile.
 */
#include "proxy_profile.h"

#include <utility>

namespace tavrinvpn {

// With the option maps empty, both getters of a default profile return "".
ProxyProfile::ProxyProfile()
    : ps_port(0), socks_port(0), proxy_mode(kProxyModeAuto), http_port(0), obfs_port(0) {}

// The three option maps are taken by value and moved in, so a caller passing temporaries pays for
// no second copy.
ProxyProfile::ProxyProfile(const std::string& ip, const std::string& encryption,
                           const std::string& stamp, const int& ps_port, const int& socks_port,
                           const std::string& country_name, ProxyMode proxy_mode,
                           const std::string& bt_acl_path, const std::string& bridge_exe_path,
                           const std::string& bridge_global_conf_path, const int& http_port,
                           const std::string& tunnel_exe_path, const std::string& obfs_exe_path,
                           const int& obfs_port, const std::string& obfs,
                           const std::string& obfs_host,
                           std::map<std::string, std::string> str_params,
                           std::map<std::string, int> int_params,
                           std::map<std::string, bool> bool_params)
    : ip(ip),
      encryption(encryption),
      stamp(stamp),
      ps_port(ps_port),
      socks_port(socks_port),
      country_name(country_name),
      bt_acl_path(bt_acl_path),
      proxy_mode(proxy_mode),
      bridge_exe_path(bridge_exe_path),
      bridge_global_conf_path(bridge_global_conf_path),
      http_port(http_port),
      tunnel_exe_path(tunnel_exe_path),
      obfs_exe_path(obfs_exe_path),
      obfs(obfs),
      obfs_host(obfs_host),
      obfs_port(obfs_port),
      str_params(std::move(str_params)),
      int_params(std::move(int_params)),
      bool_params(std::move(bool_params)) {}

std::string ProxyProfile::GetProtocol() const {
  // find rather than operator[], which would insert an empty entry and cannot be called on a const
  // map.
  auto it = str_params.find("protocol");
  return it == str_params.end() ? std::string() : it->second;
}

std::string ProxyProfile::GetExePath() const {
  // Callers append a core's file name with a leading slash, so with no "exePath" option the path
  // ends up rooted at "/".
  auto it = str_params.find("exePath");
  return it == str_params.end() ? std::string() : it->second;
}

}  // namespace tavrinvpn

#pragma once

#include "proxy_mode.h"

#include <map>
#include <string>

namespace tavrinvpn {

// One server node of the account with everything the connection engine needs to reach it.
struct ProxyProfile {
  ProxyProfile();
  ProxyProfile(const std::string& ip, const std::string& encryption, const std::string& stamp,
               const int& ps_port, const int& socks_port, const std::string& country_name,
               ProxyMode proxy_mode, const std::string& bt_acl_path,
               const std::string& bridge_exe_path, const std::string& bridge_global_conf_path,
               const int& http_port, const std::string& tunnel_exe_path,
               const std::string& obfs_exe_path, const int& obfs_port, const std::string& obfs,
               const std::string& obfs_host, std::map<std::string, std::string> str_params,
               std::map<std::string, int> int_params, std::map<std::string, bool> bool_params);
  ProxyProfile(const ProxyProfile& other) = default;
  ProxyProfile& operator=(const ProxyProfile& other) = default;
  ~ProxyProfile() = default;

  // The "protocol" text option, or "" when absent; never inserts the key.
  std::string GetProtocol() const;
  // The "exePath" text option, or "" when absent; never inserts the key.
  std::string GetExePath() const;

  std::string ip;
  std::string encryption;
  std::string stamp;
  int ps_port;
  int socks_port;
  std::string country_name;
  std::string bt_acl_path;
  ProxyMode proxy_mode;
  std::string bridge_exe_path;
  std::string bridge_global_conf_path;
  int http_port;
  std::string tunnel_exe_path;
  std::string obfs_exe_path;
  std::string obfs;
  std::string obfs_host;
  int obfs_port;
  std::map<std::string, std::string> str_params;
  std::map<std::string, int> int_params;
  std::map<std::string, bool> bool_params;
};

}  // namespace tavrinvpn

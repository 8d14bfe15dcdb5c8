#pragma once

#include <QSslConfiguration>
#include <QStringList>

#include <cstdint>
#include <map>
#include <string>

namespace tavrinvpn {

// Everything the client knows before it reads its settings file.
struct ConfigBase {
  ConfigBase();
  ConfigBase(const ConfigBase& other) = default;
  ConfigBase& operator=(const ConfigBase& other) = default;
  ~ConfigBase() = default;

  // Builds ssl_config and ssl_config2 from security_map; "Security init failed" on failure.
  bool InitSsl(std::string& err);

  uint32_t cert_switch_time;
  bool is_test;
  int socks_port;
  int http_port;
  int obfs_port;
  int sync_interval_ms;
  int check_version_interval_ms;
  int interval3_ms;
  int interval4_ms;
  int server_check_retries;
  std::string exe_path;
  std::string desk_version;
  QStringList default_web_servers;
  QStringList default_node_servers;
  QSslConfiguration ssl_config;
  QSslConfiguration ssl_config2;
  std::map<std::string, std::string> security_map;
};

}  // namespace tavrinvpn

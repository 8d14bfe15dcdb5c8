#pragma once

#include "proxy_worker_sing_box.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

// The TUN-core configuration that the client's own builder makes for a plain trojan profile.
inline std::string ClientTunConfig(const std::string& password = "secret") {
  tavrinvpn::ProxyProfile profile;
  profile.proxy_mode = tavrinvpn::kProxyModeTun;
  profile.str_params = {{"trojan_domain", "node.example"}, {"trojan_password", password}};
  profile.int_params = {{"trojan_port", 443}};
  return tavrinvpn::ProxyWorkerSingBox(profile, nullptr).MakeConfigJson();
}

// That configuration with one change, as a foreign caller would send it.
inline std::string ClientTunConfigWith(const std::function<void(nlohmann::json&)>& change) {
  nlohmann::json config = nlohmann::json::parse(ClientTunConfig());
  change(config);
  return config.dump();
}

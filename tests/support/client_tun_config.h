/*
 * Builds the TUN-core configuration that the client itself makes for a trojan profile, and a list
 * of named variants, each a text the client never produces. Each variant starts from the client's
 * text, parsed and changed in one place, or is spliced from raw text for shapes that parsing would
 * lose. Tests can feed the client's configuration and each variant to the same helper and compare
 * what it takes.
 */
#pragma once

#include "proxy_worker_sing_box.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

// The TUN-core configuration that the client's own builder makes for a plain trojan profile.
inline std::string ClientTunConfig(const std::string& password = "secret") {
  // A TUN-mode profile with the fewest trojan parameters the builder needs; the password is the
  // only part a caller can change.
  tavrinvpn::ProxyProfile profile;
  profile.proxy_mode = tavrinvpn::kProxyModeTun;
  profile.str_params = {{"trojan_domain", "node.example"}, {"trojan_password", password}};
  profile.int_params = {{"trojan_port", 443}};
  // The worker is made only to call its configuration builder.
  return tavrinvpn::ProxyWorkerSingBox(profile, nullptr).MakeConfigJson();
}

// That configuration with one change, as a foreign caller would send it.
inline std::string ClientTunConfigWith(const std::function<void(nlohmann::json&)>& change) {
  // nlohmann's default object type keeps members sorted by name, so the dumped text can differ
  // from the client's in member order and spacing, not only in the one change.
  nlohmann::json config = nlohmann::json::parse(ClientTunConfig());
  change(config);
  return config.dump();
}

struct ForeignTunConfig {
  const char* name;
  std::string config;
};

// Configurations that the client never builds, as a foreign caller of the helper could send
// them: each would give the core a file, a listener, a fetch or a shape of its own.
inline std::vector<ForeignTunConfig> ForeignTunConfigs() {
  using nlohmann::json;
  const json mixed = {{"type", "mixed"}, {"listen", "0.0.0.0"}, {"listen_port", 1080}};
  // The raw client text, for cases that splice text instead of editing parsed JSON.
  const std::string client = ClientTunConfig();
  return {
      {"log output", ClientTunConfigWith([](json& c) {
         c["log"] = {{"output", "/etc/cron.d/x"}};
       })},
      {"cache file and control listener", ClientTunConfigWith([](json& c) {
         c["experimental"] = {{"cache_file", {{"enabled", true}, {"path", "/root/x"}}},
                              {"clash_api", {{"external_controller", "0.0.0.0:9090"}}}};
       })},
      {"unknown top-level member", ClientTunConfigWith([](json& c) {
         c["ntp"] = {{"enabled", true}};
       })},
      {"unknown top-level member left empty",
       ClientTunConfigWith([](json& c) { c["experimental"] = nullptr; })},
      {"top-level member missing", ClientTunConfigWith([](json& c) { c.erase("route"); })},
      {"second inbound", ClientTunConfigWith([&](json& c) { c["inbounds"].push_back(mixed); })},
      {"listener in place of the tun",
       ClientTunConfigWith([&](json& c) { c["inbounds"][0] = mixed; })},
      {"no inbound", ClientTunConfigWith([](json& c) { c["inbounds"] = json::array(); })},
      {"inbounds not an array",
       ClientTunConfigWith([](json& c) { c["inbounds"] = c["inbounds"][0]; })},
      {"proxy listener inside the tun", ClientTunConfigWith([](json& c) {
         // Puts an HTTP proxy listener on all interfaces inside the tun inbound itself.
         c["inbounds"][0]["platform"] = {
             {"http_proxy", {{"enabled", true}, {"server", "0.0.0.0"}, {"server_port", 8080}}}};
       })},
      {"tun interface named by a path",
       ClientTunConfigWith([](json& c) { c["inbounds"][0]["interface_name"] = "../x"; })},
      {"remote rule set", ClientTunConfigWith([](json& c) {
         // Replaces the first local rule set with a remote one fetched by URL under a new tag.
         c["route"]["rule_set"][0] = {{"format", "binary"},
                                      {"tag", "geolocation-!cn"},
                                      {"type", "remote"},
                                      {"url", "https://example.com/x.srs"}};
       })},
      {"remote rule set keeping its path", ClientTunConfigWith([](json& c) {
         // Keeps the local path but switches the type to remote and adds a URL.
         c["route"]["rule_set"][0]["type"] = "remote";
         c["route"]["rule_set"][0]["url"] = "https://example.com/x.srs";
       })},
      {"url beside a local rule set", ClientTunConfigWith([](json& c) {
         c["route"]["rule_set"][0]["url"] = "https://example.com/x.srs";
       })},
      {"absolute path in a rule set",
       ClientTunConfigWith([](json& c) { c["route"]["rule_set"][0]["path"] = "/etc/shadow"; })},
      {"rule set in a folder", ClientTunConfigWith([](json& c) {
         // A relative path that reaches into a subfolder instead of naming a bare file.
         c["route"]["rule_set"][0]["path"] = "rules/geosite.dat";
       })},
      {"rule set up a folder",
       ClientTunConfigWith([](json& c) { c["route"]["rule_set"][1]["path"] = "..geosite.dat"; })},
      {"rule set without a path",
       ClientTunConfigWith([](json& c) { c["route"]["rule_set"][0].erase("path"); })},
      {"outbound of another type", ClientTunConfigWith([](json& c) {
         // Adds a third outbound, so the trojan and direct outbounds stay untouched at indexes 0
         // and 1.
         c["outbounds"].push_back({{"type", "socks"}, {"server", "10.0.0.1"}, {"server_port", 1}});
       })},
      {"certificate file in the trojan outbound", ClientTunConfigWith([](json& c) {
         c["outbounds"][0]["tls"]["certificate_path"] = "/etc/ssl/private/key.pem";
       })},
      {"direct outbound bound to an interface",
       ClientTunConfigWith([](json& c) { c["outbounds"][1]["bind_interface"] = "en0"; })},
      {"resolver fetched from a url", ClientTunConfigWith([](json& c) {
         // Only the resolver's address changes, to a URL instead of the client's own value.
         c["dns"]["servers"][0]["address"] = "https://dns.example/dns-query";
       })},
      {"route rule with another member", ClientTunConfigWith([](json& c) {
         // Adds a process_path member to an otherwise unchanged route rule.
         c["route"]["rules"][0]["process_path"] = {"/usr/bin/x"};
       })},
      {"port as text",
       ClientTunConfigWith([](json& c) { c["outbounds"][0]["server_port"] = "443"; })},
      {"port out of range",
       ClientTunConfigWith([](json& c) { c["outbounds"][0]["server_port"] = 70000; })},
      {"flag as text", ClientTunConfigWith([](json& c) { c["inbounds"][0]["sniff"] = "yes"; })},
      // The last of two equal names is the valid one here; the core's reader may take the first.
      {"member named twice",
       R"({"inbounds":[{"type":"mixed","listen":"0.0.0.0","listen_port":1}],)" + client.substr(1)},
      {"two documents", client + client},
      {"not an object: array", "[1,2]"},
      {"not an object: text", "\"" + client + "\""},
      {"not an object: null", "null"},
      {"not JSON", "{"},
      {"empty", ""},
  };
}

// The helper's check of a TUN-core configuration, against the documents the client's own
// builder makes and against configurations a foreign caller could send.
#include "client_tun_config.h"
#include "proxy_worker_sing_box.h"
#include "tun_config_check.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

using httplib::TunConfigAccepted;
using nlohmann::json;

namespace {

TEST(TunConfigCheck, EveryDocumentTheClientBuildsIsAccepted) {
  const std::optional<bool> flags[] = {std::nullopt, false, true};
  const std::optional<std::string> paths[] = {std::nullopt, "", "/ws", "/a/../b?x=1"};
  const std::optional<int> ports[] = {std::nullopt, 0, 443, 65535};
  const std::optional<std::string> texts[] = {std::nullopt, "", "node.example",
                                              "p\"w/../\\x\u00e9 ../../etc/passwd"};
  int documents = 0;
  for (const auto& mux : flags) {
    for (const auto& websocket : flags) {
      for (const auto& path : paths) {
        for (const auto& port : ports) {
          for (const auto& text : texts) {
            tavrinvpn::ProxyProfile p;
            p.proxy_mode = tavrinvpn::kProxyModeTun;
            if (mux) p.bool_params["trojan_mux_enabled"] = *mux;
            if (websocket) p.bool_params["trojan_websocket_enabled"] = *websocket;
            if (path) p.str_params["trojan_websocket_path"] = *path;
            if (port) p.int_params["trojan_port"] = *port;
            if (text) p.str_params["trojan_domain"] = p.str_params["trojan_password"] = *text;
            const std::string config = tavrinvpn::ProxyWorkerSingBox(p, nullptr).MakeConfigJson();
            EXPECT_TRUE(TunConfigAccepted(config)) << config;
            ++documents;
          }
        }
      }
    }
  }
  EXPECT_EQ(documents, 3 * 3 * 4 * 4 * 4);
}

TEST(TunConfigCheck, ForeignConfigurationsAreRefused) {
  const json mixed = {{"type", "mixed"}, {"listen", "0.0.0.0"}, {"listen_port", 1080}};
  const std::string client = ClientTunConfig();
  struct Case {
    const char* name;
    std::string config;
  } cases[] = {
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
      {"top-level member missing", ClientTunConfigWith([](json& c) { c.erase("route"); })},
      {"second inbound", ClientTunConfigWith([&](json& c) { c["inbounds"].push_back(mixed); })},
      {"listener in place of the tun",
       ClientTunConfigWith([&](json& c) { c["inbounds"][0] = mixed; })},
      {"no inbound", ClientTunConfigWith([](json& c) { c["inbounds"] = json::array(); })},
      {"inbounds not an array",
       ClientTunConfigWith([](json& c) { c["inbounds"] = c["inbounds"][0]; })},
      {"proxy listener inside the tun", ClientTunConfigWith([](json& c) {
         c["inbounds"][0]["platform"] = {
             {"http_proxy", {{"enabled", true}, {"server", "0.0.0.0"}, {"server_port", 8080}}}};
       })},
      {"tun interface named by a path",
       ClientTunConfigWith([](json& c) { c["inbounds"][0]["interface_name"] = "../x"; })},
      {"remote rule set", ClientTunConfigWith([](json& c) {
         c["route"]["rule_set"][0] = {{"format", "binary"},
                                      {"tag", "geolocation-!cn"},
                                      {"type", "remote"},
                                      {"url", "https://example.com/x.srs"}};
       })},
      {"url beside a local rule set", ClientTunConfigWith([](json& c) {
         c["route"]["rule_set"][0]["url"] = "https://example.com/x.srs";
       })},
      {"absolute path in a rule set",
       ClientTunConfigWith([](json& c) { c["route"]["rule_set"][0]["path"] = "/etc/shadow"; })},
      {"rule set in a folder", ClientTunConfigWith([](json& c) {
         c["route"]["rule_set"][0]["path"] = "rules/geosite.dat";
       })},
      {"rule set up a folder",
       ClientTunConfigWith([](json& c) { c["route"]["rule_set"][1]["path"] = "..geosite.dat"; })},
      {"rule set without a path",
       ClientTunConfigWith([](json& c) { c["route"]["rule_set"][0].erase("path"); })},
      {"outbound of another type", ClientTunConfigWith([](json& c) {
         c["outbounds"].push_back({{"type", "socks"}, {"server", "10.0.0.1"}, {"server_port", 1}});
       })},
      {"certificate file in the trojan outbound", ClientTunConfigWith([](json& c) {
         c["outbounds"][0]["tls"]["certificate_path"] = "/etc/ssl/private/key.pem";
       })},
      {"direct outbound bound to an interface",
       ClientTunConfigWith([](json& c) { c["outbounds"][1]["bind_interface"] = "en0"; })},
      {"resolver fetched from a url", ClientTunConfigWith([](json& c) {
         c["dns"]["servers"][0]["address"] = "https://dns.example/dns-query";
       })},
      {"route rule with another member", ClientTunConfigWith([](json& c) {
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
  for (const Case& c : cases) EXPECT_FALSE(TunConfigAccepted(c.config)) << c.name;
  EXPECT_TRUE(TunConfigAccepted(client));
}

}  // namespace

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

// Builds every combination of optional profile settings through the client's sing-box builder: 3
// mux × 3 websocket × 4 paths × 4 ports × 4 texts = 576 documents. The helper's check must accept
// each one.
TEST(TunConfigCheck, EveryDocumentTheClientBuildsIsAccepted) {
  const std::optional<bool> flags[] = {std::nullopt, false, true};
  const std::optional<std::string> paths[] = {std::nullopt, "", "/ws", "/a/../b?x=1"};
  const std::optional<int> ports[] = {std::nullopt, 0, 443, 65535};
  // The last text mixes a quote, slashes, a backslash, a non-ASCII letter and dot-dot segments, so
  // the built document has to carry escaped and unusual text.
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
            // The same text fills both the domain and the password.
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

// Each foreign configuration must be refused, while the client's own configuration is still
// accepted, so the refusals can't come from a check that refuses everything.
TEST(TunConfigCheck, ForeignConfigurationsAreRefused) {
  for (const ForeignTunConfig& c : ForeignTunConfigs()) {
    EXPECT_FALSE(TunConfigAccepted(c.config)) << c.name;
  }
  EXPECT_TRUE(TunConfigAccepted(ClientTunConfig()));
}

}  // namespace

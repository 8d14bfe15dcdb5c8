/*
 * Checks the generated configuration of ProxyWorkerSingBox against exact strings, along with what
 * its IsHit and GetProtocol report. Document writes the full expected configuration around a
 * single trojan outbound, so each case states only that outbound, and kOther closes the outbounds
 * array. Each case fills a profile's flag, text and integer maps, builds a worker and compares
 * MakeConfigJson byte for byte. The keys therefore appear in the sorted order a QJsonObject keeps
 * them in.
 */
#include "proxy_worker_sing_box.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace tavrinvpn {
namespace {

// The outbounds that follow trojan's, plus the bracket that closes the array; Document puts a
// comma before this text.
const std::string kOther =
    "{\"tag\":\"direct\",\"type\":\"direct\"},{\"tag\":\"block\",\"type\":\"block\"},"
    "{\"tag\":\"dns-out\",\"type\":\"dns\"}]";

// Only the trojan outbound varies; the DNS, TUN inbound and route sections are fixed text.
std::string Document(const std::string& trojanOutbound) {
  return "{\"dns\":{\"rules\":[{\"outbound\":\"any\",\"server\":\"local\"},{\"rule_set\":"
         "\"geolocation-!cn\",\"server\":\"google\"}],\"servers\":[{\"address\":\"tls://8.8.8.8\","
         "\"tag\":\"google\"},{\"address\":\"223.5.5.5\",\"detour\":\"direct\",\"tag\":\"local\"},"
         "{\"address\":\"rcode://success\",\"tag\":\"block\"}],\"strategy\":\"prefer_ipv4\"},"
         "\"inbounds\":[{\"address\":[\"172.19.0.1/30\",\"fdfe:dcba:9876::1/126\"],\"auto_route\":"
         "true,\"interface_name\":\"utun91\",\"sniff\":true,\"strict_route\":false,\"type\":"
         "\"tun\"}],\"outbounds\":[" +
         trojanOutbound + "," + kOther +
         ",\"route\":{\"auto_detect_interface\":true,\"rule_set\":[{\"format\":\"binary\","
         "\"path\":\"geositen.dat\",\"tag\":\"geolocation-!cn\",\"type\":\"local\"},{\"format\":"
         "\"binary\",\"path\":\"geosite.dat\",\"tag\":\"geolocation-cn\",\"type\":\"local\"}],"
         "\"rules\":[{\"outbound\":\"dns-out\",\"protocol\":\"dns\"},{\"ip_is_private\":true,"
         "\"outbound\":\"direct\"}]}}";
}

struct OutboundCase {
  const char* name;
  std::map<std::string, bool> flags;
  std::map<std::string, std::string> texts;
  std::map<std::string, int> ints;
  std::string expected;
};

TEST(SingBoxConfig, DocumentIsExactForEachTrojanOption) {
  const std::map<std::string, std::string> base{{"trojan_domain", "node.example"},
                                                {"trojan_password", "pw"}};
  // insert does not overwrite keys already present, so a case's own entries win over base.
  auto with = [&](std::map<std::string, std::string> extra) {
    extra.insert(base.begin(), base.end());
    return extra;
  };
  // Fields shared by every case with port 443; the tls server name repeats the domain.
  const std::string tail =
      "\"password\":\"pw\",\"server\":\"node.example\",\"server_port\":443,\"tag\":"
      "\"trojan-out\",\"tls\":{\"enabled\":true,\"server_name\":\"node.example\"}";
  // A ws transport appears only when the flag is set and a path is given. Enabled multiplex is
  // written with padding false, and a missing port becomes server_port 0.
  const OutboundCase cases[] = {
      {"plain", {}, base, {{"trojan_port", 443}}, "{" + tail + ",\"type\":\"trojan\"}"},
      {"mux first",
       {{"trojan_mux_enabled", true}},
       base,
       {{"trojan_port", 443}},
       "{\"multiplex\":{\"enabled\":true,\"padding\":false}," + tail + ",\"type\":\"trojan\"}"},
      {"websocket with path",
       {{"trojan_websocket_enabled", true}},
       with({{"trojan_websocket_path", "/ws"}}),
       {{"trojan_port", 443}},
       "{" + tail + ",\"transport\":{\"path\":\"/ws\",\"type\":\"ws\"},\"type\":\"trojan\"}"},
      {"websocket without path",
       {{"trojan_websocket_enabled", true}},
       base,
       {{"trojan_port", 443}},
       "{" + tail + ",\"type\":\"trojan\"}"},
      {"path without websocket",
       {{"trojan_websocket_enabled", false}},
       with({{"trojan_websocket_path", "/ws"}}),
       {{"trojan_port", 443}},
       "{" + tail + ",\"type\":\"trojan\"}"},
      {"no port",
       {},
       base,
       {},
       "{\"password\":\"pw\",\"server\":\"node.example\",\"server_port\":0,\"tag\":"
       "\"trojan-out\",\"tls\":{\"enabled\":true,\"server_name\":\"node.example\"},\"type\":"
       "\"trojan\"}"},
  };
  for (const auto& c : cases) {
    ProxyProfile p;
    p.proxy_mode = kProxyModeTun;
    p.bool_params = c.flags;
    p.str_params = c.texts;
    p.int_params = c.ints;
    ProxyWorkerSingBox worker(p, nullptr);
    EXPECT_EQ(worker.MakeConfigJson(), Document(c.expected)) << c.name;
    // Reading absent keys must not add entries, as std::map operator[] would, so the text map
    // keeps its size.
    EXPECT_EQ(worker.profile_.str_params.size(), c.texts.size()) << "lookups insert nothing";
  }
}

TEST(SingBoxConfig, HitOnlyInTunModeWhateverTheProtocol) {
  // Even with protocol ss or empty, the worker reports trojan, and IsHit depends only on TUN mode.
  for (const char* protocol : {"trojan", "ss", ""}) {
    for (ProxyMode mode : {kProxyModeAuto, kProxyModeGlobal, kProxyModeTun}) {
      ProxyProfile p;
      p.proxy_mode = mode;
      p.str_params["protocol"] = protocol;
      ProxyWorkerSingBox worker(p, nullptr);
      EXPECT_EQ(worker.IsHit(), mode == kProxyModeTun) << protocol << " " << mode;
      EXPECT_EQ(worker.GetProtocol(), "trojan");
    }
  }
}

}  // namespace
}  // namespace tavrinvpn

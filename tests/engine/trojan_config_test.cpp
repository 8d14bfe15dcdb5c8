/*
 * Checks that MakeTrojanConfigJson builds a byte-exact trojan client document from a profile's
 * string, integer and boolean maps, and that MakeTrojanStdinLine wraps such a document into the
 * line the core reads. The document always starts with the same head and ends with "}". The mux,
 * websocket and shadowsocks sections follow in that fixed order, each present only when its flag
 * is true. A router section is added only in auto mode. Further tests cover absent options,
 * escaping of hostile text and the fixed local port.
 */
#include "trojan_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tavrinvpn {
namespace {

// Shared document prefix without a closing brace, so each case appends its sections and then "}"
// or kRouter. remote_addr, remote_port and password come from trojan_domain, trojan_port and
// trojan_password.
const std::string kHead =
    "{\"run_type\":\"client\",\"local_addr\":\"127.0.0.1\",\"local_port\":12377,"
    "\"remote_addr\":\"node.example\",\"remote_port\":443,\"password\":[\"pw\"]";
// Ends both the router object and the whole document, which is why auto-mode cases append no extra
// "}".
const std::string kRouter =
    ",\"router\":{\"enabled\":true,\"bypass\":[\"geoip:cn\",\"geoip:private\",\"geosite:cn\","
    "\"geosite:geolocation-cn\"],\"block\":[],\"proxy\":[\"geosite:geolocation-!cn\"],"
    "\"geoip\":\"qzi.db\",\"geosite\":\"qzs.db\"}}";

// Fills every option the document reads, plus trojan_workload and trojan_scheme. Neither appears
// in any expected string, so unknown keys must be ignored. The boolean flags are left for each
// test to set.
ProxyProfile TrojanProfile(ProxyMode mode) {
  ProxyProfile p;
  p.proxy_mode = mode;
  p.str_params = {{"trojan_domain", "node.example"},
                  {"trojan_password", "pw"},
                  {"trojan_websocket_path", "/ws"},
                  {"trojan_websocket_host", "cdn.example"},
                  {"trojan_encryption_method", "aes-128-gcm"},
                  {"trojan_encryption_password", "inner"},
                  {"trojan_scheme", "ignored"}};
  p.int_params = {{"trojan_port", 443}, {"trojan_workload", 7}};
  return p;
}

struct DocCase {
  const char* name;
  ProxyMode mode;
  bool mux, websocket, encryption;
  std::string expected;
};

TEST(TrojanConfig, DocumentIsExactForEveryCombinationAndMode) {
  const std::string mux = ",\"mux\":{\"enabled\":true}";
  const std::string ws =
      ",\"websocket\":{\"enabled\":true,\"path\":\"/ws\",\"hostname\":\"cdn.example\"}";
  const std::string ss =
      ",\"shadowsocks\":{\"enabled\":true,\"method\":\"aes-128-gcm\",\"password\":\"inner\"}";
  // Whatever subset is enabled, the expected strings keep the order mux, websocket, shadowsocks,
  // router. This applies in both global and auto mode.
  const DocCase cases[] = {
      {"global plain", kProxyModeGlobal, false, false, false, kHead + "}"},
      {"auto plain", kProxyModeAuto, false, false, false, kHead + kRouter},
      {"global all", kProxyModeGlobal, true, true, true, kHead + mux + ws + ss + "}"},
      {"auto all", kProxyModeAuto, true, true, true, kHead + mux + ws + ss + kRouter},
      {"global ws only", kProxyModeGlobal, false, true, false, kHead + ws + "}"},
      {"auto encryption only", kProxyModeAuto, false, false, true, kHead + ss + kRouter},
  };
  for (const auto& c : cases) {
    ProxyProfile p = TrojanProfile(c.mode);
    // Flags inserted in reverse order: the document order must not follow the map.
    p.bool_params["trojan_encryption_enabled"] = c.encryption;
    p.bool_params["trojan_websocket_enabled"] = c.websocket;
    p.bool_params["trojan_mux_enabled"] = c.mux;
    EXPECT_EQ(MakeTrojanConfigJson(p), c.expected) << c.name;
    // Parsing the expected string itself guards against a malformed expectation that the output
    // merely copies.
    EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(c.expected)).isNull()) << c.name;
  }
}

// In auto mode the document must end with the geosite file name followed by exactly two braces.
// One closes the router object and one closes the document.
TEST(TrojanConfig, AutoModeEndsWithExactlyTwoBracesAfterTheRuleFile) {
  const std::string doc = MakeTrojanConfigJson(TrojanProfile(kProxyModeAuto));
  const std::string tail = "\"qzs.db\"}}";
  ASSERT_GE(doc.size(), tail.size());
  EXPECT_EQ(doc.substr(doc.size() - tail.size()), tail);
}

// An empty global profile yields an empty remote_addr, port 0 and a password array holding one
// empty string, with no optional sections. The map checks that follow show that reading absent
// keys inserts nothing.
TEST(TrojanConfig, MissingOptionsReadAsEmptyZeroAndFalse) {
  ProxyProfile p;
  p.proxy_mode = kProxyModeGlobal;
  EXPECT_EQ(MakeTrojanConfigJson(p),
            "{\"run_type\":\"client\",\"local_addr\":\"127.0.0.1\",\"local_port\":12377,"
            "\"remote_addr\":\"\",\"remote_port\":0,\"password\":[\"\"]}");
  EXPECT_TRUE(p.str_params.empty());
  EXPECT_TRUE(p.int_params.empty());
  EXPECT_TRUE(p.bool_params.empty());
}

// local_port comes from no profile field: a socks_port of 23456 still gives 12377.
TEST(TrojanConfig, LocalPortIsAlways12377WhateverTheProfileSocksPort) {
  ProxyProfile p = TrojanProfile(kProxyModeGlobal);
  p.socks_port = 23456;
  EXPECT_NE(MakeTrojanConfigJson(p).find("\"local_port\":12377,"), std::string::npos);
}

// The password mixes a quote, a backslash, a newline, a tab and byte 0x01. The domain tries to
// close its string and add a server run_type. Both must be escaped so that parsing succeeds, each
// value reads back byte for byte, and run_type is still "client".
TEST(TrojanConfig, HostileTextsStayValidJsonAndReadBackUnchanged) {
  ProxyProfile p = TrojanProfile(kProxyModeAuto);
  const std::string password = "a\"b\\c\n\t\x01 end";
  const std::string domain = "\"},\"run_type\":\"server";
  p.str_params["trojan_password"] = password;
  p.str_params["trojan_domain"] = domain;
  p.bool_params["trojan_websocket_enabled"] = true;
  p.str_params["trojan_websocket_path"] = "/p\"ath";
  QJsonParseError error;
  QJsonObject doc =
      QJsonDocument::fromJson(QByteArray::fromStdString(MakeTrojanConfigJson(p)), &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError);
  EXPECT_EQ(doc["password"].toArray()[0].toString().toStdString(), password);
  EXPECT_EQ(doc["remote_addr"].toString().toStdString(), domain);
  EXPECT_EQ(doc["run_type"].toString(), "client");
  EXPECT_EQ(doc["websocket"].toObject()["path"].toString(), "/p\"ath");
}

// The expected line is the path with its blanks encoded, then "-stdin-format json -json-str", then
// the document unchanged, then a line feed followed by a carriage return. The blank inside the
// document's own value "x y" is not encoded.
TEST(TrojanConfig, StdinLineCarriesPathWithBlanksEncodedAndEndsWithLfCr) {
  const std::string doc = "{\"a\":\"x y\"}";
  EXPECT_EQ(
      MakeTrojanStdinLine("/Applications/Tavrin VPN.app/Contents/MacOS/TavrinVPNConfusionT", doc),
      "/Applications/Tavrin%QZ@VPN.app/Contents/MacOS/TavrinVPNConfusionT -stdin-format "
      "json -json-str {\"a\":\"x y\"}\n\r");
}

}  // namespace
}  // namespace tavrinvpn

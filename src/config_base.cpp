/*
 * Builds the client's built-in defaults and turns the bundled security material into two TLS
 * configurations. The constructor fills the server lists from the deployment tables and copies the
 * security map. InitSsl then reads entries whose names end in "test" or "live", chosen by is_test.
 * It fills ssl_config through MakeSslConfig and ssl_config2 through MakeSslConfig3Files.
 */
#include "config_base.h"

#include "ssl_config.h"

#include "deployment.h"
#include "security_material.h"

namespace tavrinvpn {

namespace {

// A missing key reads as the empty string, and the const map is never changed by the lookup.
std::string Entry(const std::map<std::string, std::string>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

QStringList ToList(const char* const* items, size_t count) {
  QStringList list;
  for (size_t i = 0; i < count; ++i) list << QString::fromUtf8(items[i]);
  return list;
}

}  // namespace

// Each list's length is the table's size over a pointer's size, so the deployment tables must be
// true arrays of const char*.
ConfigBase::ConfigBase()
    : cert_switch_time(1638295200),
      is_test(true),
      exe_path("."),
      default_web_servers(
          ToList(deployment::kApiHosts, sizeof(deployment::kApiHosts) / sizeof(const char*))),
      default_node_servers(
          ToList(deployment::kSeedServers, sizeof(deployment::kSeedServers) / sizeof(const char*))),
      security_map(deployment::SecurityMaterial()) {}

bool ConfigBase::InitSsl(std::string& err) {
  // Ready by the time the first request is made, without holding up start-up.
  StartReadingSystemCaCertificates();
  // With is_test true the lookups are "ca.test", "cert.test" and "pass.test", then "ca2.test",
  // "cert2.test" and "cert2.key.test".
  const std::string env = is_test ? "test" : "live";
  bool r1 = false;
  bool r2 = false;
  // Material that is not base64 counts as material that does not parse.
  ssl_config = QSslConfiguration::defaultConfiguration();
  try {
    r1 = MakeSslConfig(Entry(security_map, "ca." + env), Entry(security_map, "cert." + env),
                       Entry(security_map, "pass." + env), ssl_config);
  } catch (const std::string&) {
    r1 = false;
  }
  ssl_config2 = QSslConfiguration::defaultConfiguration();
  try {
    r2 = MakeSslConfig3Files(Entry(security_map, "ca2." + env), Entry(security_map, "cert2." + env),
                             Entry(security_map, "cert2.key." + env), ssl_config2);
  } catch (const std::string&) {
    r2 = false;
  }
  // Both configurations must build. One failure fails the whole call, though the other keeps what
  // it built.
  err = (r1 && r2) ? "" : "Security init failed";
  return r1 && r2;
}

}  // namespace tavrinvpn

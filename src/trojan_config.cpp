/*
 * Writes the trojan client core's JSON configuration as one concatenated string, escaping each
 * profile text through JsonEscape. It then wraps the configuration in the line the core reads on
 * standard input. A missing option falls back to Lookup's default: a port becomes 0, a text
 * becomes empty, and a flag leaves its block out.
 */
#include "trojan_config.h"

#include "json_text.h"

#include <map>

namespace tavrinvpn {

namespace {

// Returns a value-initialized T when the key is absent, and never inserts into the map.
template <typename T>
T Lookup(const std::map<std::string, T>& options, const std::string& key) {
  auto it = options.find(key);
  return it == options.end() ? T() : it->second;
}

}  // namespace

std::string MakeTrojanConfigJson(const ProxyProfile& profile) {
  const auto& str = profile.str_params;
  const auto& flags = profile.bool_params;
  std::string doc =
      "{\"run_type\":\"client\",\"local_addr\":\"127.0.0.1\",\"local_port\":12377,"
      "\"remote_addr\":\"" +
      JsonEscape(Lookup(str, std::string("trojan_domain"))) +
      "\",\"remote_port\":" + std::to_string(Lookup(profile.int_params, "trojan_port")) +
      ",\"password\":[\"" + JsonEscape(Lookup(str, std::string("trojan_password"))) + "\"]";
  if (Lookup(flags, "trojan_mux_enabled")) doc += ",\"mux\":{\"enabled\":true}";
  if (Lookup(flags, "trojan_websocket_enabled")) {
    doc += ",\"websocket\":{\"enabled\":true,\"path\":\"" +
           JsonEscape(Lookup(str, std::string("trojan_websocket_path"))) + "\",\"hostname\":\"" +
           JsonEscape(Lookup(str, std::string("trojan_websocket_host"))) + "\"}";
  }
  if (Lookup(flags, "trojan_encryption_enabled")) {
    doc += ",\"shadowsocks\":{\"enabled\":true,\"method\":\"" +
           JsonEscape(Lookup(str, std::string("trojan_encryption_method"))) + "\",\"password\":\"" +
           JsonEscape(Lookup(str, std::string("trojan_encryption_password"))) + "\"}";
  }
  if (profile.proxy_mode == kProxyModeGlobal) {
    // Both branches close the outermost object, so the router block, when present, is the last
    // member.
    doc += "}";
  } else {
    doc +=
        ",\"router\":{\"enabled\":true,\"bypass\":[\"geoip:cn\",\"geoip:private\","
        "\"geosite:cn\",\"geosite:geolocation-cn\"],\"block\":[],"
        "\"proxy\":[\"geosite:geolocation-!cn\"],\"geoip\":\"qzi.db\",\"geosite\":\"qzs.db\"}}";
  }
  return doc;
}

std::string MakeTrojanStdinLine(const std::string& corePath, const std::string& configJson) {
  std::string path;
  for (char c : corePath) {
    // Each blank becomes the marker, so no space in the path runs into the options that follow it.
    if (c == ' ') {
      path += "%QZ@";
    } else {
      path.push_back(c);
    }
  }
  return path + " -stdin-format json -json-str " + configJson + "\n\r";
}

}  // namespace tavrinvpn

/*
 * Checks a TUN-core configuration against a fixed tree of small JSON predicates. Leaf checks test
 * strings, numbers and addresses. Object and ArrayOf combine them into larger checks, and Document
 * builds the whole tree once. TunConfigAccepted parses the text without exceptions. A parse
 * callback records each object's member names so that it can refuse duplicates. Only an undamaged,
 * duplicate-free value is then passed through Document.
 */
#include "tun_config_check.h"

#include <arpa/inet.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace httplib {

namespace {

using nlohmann::json;
using Check = std::function<bool(const json&)>;

bool Bool(const json& value) { return value.is_boolean(); }

bool Text(const json& value) { return value.is_string(); }

// The allowed set is copied into the lambda. A non-string, or a string not exactly equal to a
// member, fails.
Check OneOf(std::set<std::string> allowed) {
  return [allowed](const json& value) {
    return value.is_string() && allowed.count(value.get<std::string>()) > 0;
  };
}

// Accepts an integer from 0 to 65535 inclusive: 443 passes, while 70000, -1 and 443.0 (a float)
// fail.
bool Port(const json& value) {
  return value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() <= 65535;
}

// The text passes if inet_pton reads it as IPv4 or as IPv6. Sixteen bytes hold either form.
bool IpAddress(const std::string& text) {
  unsigned char address[16];
  return inet_pton(AF_INET, text.c_str(), address) == 1 ||
         inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// An interface address with its prefix length, such as "172.19.0.1/30".
bool Cidr(const json& value) {
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  const size_t slash = text.find('/');
  if (slash == std::string::npos || slash + 1 == text.size() || text.size() - slash > 4) {
    return false;
  }
  // Digits only, so stoi sees no sign, space or trailing text.
  for (size_t i = slash + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int prefix = std::stoi(text.substr(slash + 1));
  const std::string ip = text.substr(0, slash);
  return IpAddress(ip) && prefix <= (ip.find(':') == std::string::npos ? 32 : 128);
}

// A network interface name, such as "utun91".
bool InterfaceName(const json& value) {
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  // An empty name fails, and so does one longer than 15 characters. Only ASCII letters and digits
  // pass, which keeps out dots, slashes and spaces.
  if (text.empty() || text.size() > 15) return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// A resolver named by its address alone ("223.5.5.5", "tls://8.8.8.8"), or a fixed answer.
bool DnsAddress(const json& value) {
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  const std::string tls = "tls://";
  if (text.compare(0, tls.size(), tls) == 0) return IpAddress(text.substr(tls.size()));
  static const std::set<std::string> answers{"rcode://success",         "rcode://format_error",
                                             "rcode://server_failure",  "rcode://name_error",
                                             "rcode://not_implemented", "rcode://refused"};
  // Without that prefix the text must be one of the fixed rcode answers or a bare IP. Host names
  // and other schemes are refused.
  return answers.count(text) > 0 || IpAddress(text);
}

// A file in the core's working directory: no folder, no way up.
bool PlainFileName(const json& value) {
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  return !text.empty() && text.find('/') == std::string::npos &&
         text.find('\\') == std::string::npos && text.find("..") == std::string::npos &&
         text.find('\0') == std::string::npos;
}

// An object holding only the given members, each passing its check, and every required one.
Check Object(std::map<std::string, Check> members, std::set<std::string> required = {}) {
  // Required members are checked first. Then every member present must be listed and pass its own
  // check, so an unknown member fails the object. With no required names, {} passes.
  return [members, required](const json& value) {
    if (!value.is_object()) return false;
    for (const std::string& name : required) {
      if (!value.contains(name)) return false;
    }
    for (const auto& [name, member] : value.items()) {
      auto check = members.find(name);
      if (check == members.end() || !check->second(member)) return false;
    }
    return true;
  };
}

Check ArrayOf(Check element) {
  return [element](const json& value) {
    // An empty array passes. Otherwise each element must pass.
    if (!value.is_array()) return false;
    for (const json& item : value) {
      if (!element(item)) return false;
    }
    return true;
  };
}

// One outbound; its members depend on its type.
bool Outbound(const json& value) {
  // Only "type" is required. Its OneOf ties this shape to "trojan" outbounds.
  static const Check trojan =
      Object({{"multiplex", Object({{"enabled", Bool}, {"padding", Bool}})},
              {"password", Text},
              {"server", Text},
              {"server_port", Port},
              {"tag", Text},
              {"tls", Object({{"enabled", Bool}, {"server_name", Text}})},
              {"transport", Object({{"path", Text}, {"type", OneOf({"ws"})}})},
              {"type", OneOf({"trojan"})}},
             {"type"});
  // The shape for "direct", "block" and "dns": a tag and a type, nothing else.
  static const Check plain =
      Object({{"tag", Text}, {"type", OneOf({"direct", "block", "dns"})}}, {"type"});
  // A "direct" outbound fails the trojan shape at "type" and passes the plain one. A trojan
  // outbound carrying "server" fails the plain one.
  return trojan(value) || plain(value);
}

bool Inbounds(const json& value) {
  static const Check tun = Object({{"address", ArrayOf(Cidr)},
                                   {"auto_route", Bool},
                                   {"interface_name", InterfaceName},
                                   {"sniff", Bool},
                                   {"strict_route", Bool},
                                   {"type", OneOf({"tun"})}},
                                  {"type"});
  // Exactly one element, and it must be the tun inbound, so no second listener can be added.
  return value.is_array() && value.size() == 1 && tun(value[0]);
}

const Check& Document() {
  // The function-local static builds the tree once, on the first call. C++ makes that
  // initialisation thread-safe.
  static const Check document = Object(
      {{"dns",
        Object(
            {{"rules", ArrayOf(Object({{"outbound", Text}, {"rule_set", Text}, {"server", Text}}))},
             {"servers",
              ArrayOf(Object({{"address", DnsAddress}, {"detour", Text}, {"tag", Text}}))},
             {"strategy", OneOf({"prefer_ipv4", "prefer_ipv6", "ipv4_only", "ipv6_only"})}})},
       {"inbounds", Inbounds},
       {"outbounds", ArrayOf(Outbound)},
       {"route", Object({{"auto_detect_interface", Bool},
                         {"rule_set", ArrayOf(Object({{"format", OneOf({"binary", "source"})},
                                                      {"path", PlainFileName},
                                                      {"tag", Text},
                                                      {"type", OneOf({"local"})}},
                                                     {"path", "type"}))},
                         {"rules", ArrayOf(Object({{"ip_is_private", Bool},
                                                   {"outbound", Text},
                                                   {"protocol", Text}}))}})}},
      {"dns", "inbounds", "outbounds", "route"});
  return document;
}

}  // namespace

bool TunConfigAccepted(const std::string& configJson) {
  // The parser keeps the last of two equal member names; a member seen twice is refused.
  std::vector<std::set<std::string>> objects;
  bool repeated = false;
  // Each object_start pushes an empty name set and each object_end pops it. A key goes into the
  // innermost set, and a failed insert marks a repeat. Arrays push nothing, but any object inside
  // them pushes its own set. Returning true keeps every value.
  json::parser_callback_t noteMembers = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      objects.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      objects.pop_back();
    } else if (event == json::parse_event_t::key && !objects.empty() &&
               !objects.back().insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    return true;
  };
  // With exceptions turned off, malformed text yields a discarded value instead of throwing.
  // {"dns":{},"dns":{}} parses but sets repeated.
  const json config = json::parse(configJson, noteMembers, false);
  return !repeated && !config.is_discarded() && Document()(config);
}

}  // namespace httplib

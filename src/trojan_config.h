#pragma once

#include "proxy_profile.h"

#include <string>

namespace tavrinvpn {

// The trojan client core's configuration for the profile: compact JSON, members in a fixed
// order, the local SOCKS endpoint 127.0.0.1:12377, routing rules unless in Global mode.
std::string MakeTrojanConfigJson(const ProxyProfile& profile);

// The core's standard-input line: its path (blanks written as "%QZ@"), the options that
// announce a JSON configuration, the configuration, then "\n\r".
std::string MakeTrojanStdinLine(const std::string& corePath, const std::string& configJson);

}  // namespace tavrinvpn

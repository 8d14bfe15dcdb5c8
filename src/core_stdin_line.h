#pragma once

#include "proxy_profile.h"

#include <string>
#include <vector>

namespace tavrinvpn {

// The argument vector of the obfuscation core (13 items, program name first).
std::vector<std::string> MakeObfsArguments(const ProxyProfile& profile);

// The argument vector of the tunnel core: 12 items, or 14 with a rule list. `keyText` is the
// decoded key material, `scrambledServer` the scrambled server address (used only when the
// tunnel goes to the node directly), `quotedBtAclPath` the rule list path already quoted.
std::vector<std::string> MakeTunnelArguments(const ProxyProfile& profile,
                                             const std::string& keyText,
                                             unsigned long scrambledServer,
                                             const std::string& quotedBtAclPath);

// How the obfuscation and tunnel cores receive their argument vector on standard input: the
// item count, a tab, then the items separated by tabs; no line end.
std::string MakeCountedLine(const std::vector<std::string>& items);

}  // namespace tavrinvpn

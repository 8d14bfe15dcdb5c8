#pragma once

#include <string>

namespace httplib {

// The canonical path of `exePath` when it names the TUN core "TavrinVPNConfusionS" in this
// program's own directory and that is a regular executable file; "" otherwise. Any local
// process can call the helper, which runs with rights, so it starts nothing else.
std::string TunCorePath(const std::string& exePath);

}  // namespace httplib

#pragma once

#include <string>

namespace httplib {

// The canonical path of `exePath` when it names the TUN core "TavrinVPNConfusionS" in this
// program's own directory, is a regular executable file, and neither it nor its folder can be
// changed by anyone but this program's own user; "" otherwise. Any local process can call the
// helper, which runs with rights, so it starts nothing else.
std::string TunCorePath(const std::string& exePath);

// This program's own directory. Resolved once, on the first call, which main makes at start-up:
// after an update replaces the program's file on disk its link names a deleted file.
const std::string& OwnDirectory();

}  // namespace httplib

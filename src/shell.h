#pragma once

#include <string>

namespace tavrinvpn {

// Runs the command with /bin/bash -c, waits up to 30 s, returns its trimmed standard output.
std::string DoShell(const std::string& command);

// Runs the command through popen and returns at most 500 reads of its output, untrimmed.
std::string DoShellPopen(const std::string& command);

}  // namespace tavrinvpn

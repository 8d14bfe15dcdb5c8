#pragma once

#include <string>
#include <vector>

namespace tavrinvpn {

// Runs a system tool found on PATH with the given arguments, without a shell, so no argument is
// ever interpreted. Waits up to 30 s and returns its standard output; a tool that cannot start
// gives the empty text, and one still running after the wait is killed.
std::string RunSystemTool(const std::string& program, const std::vector<std::string>& args);

}  // namespace tavrinvpn

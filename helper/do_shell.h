#pragma once

#include <string>

namespace httplib {

// Runs `command` through the shell and returns its standard output, cut after 500 reads of at
// most 127 characters; "" when the command cannot be started.
std::string DoShell(const std::string& command);

}  // namespace httplib

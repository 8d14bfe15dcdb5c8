/*
 * Runs a command through popen and gathers its standard output into one string, printing a note to
 * stdout when it fails.
 */
#include "do_shell.h"

#include <cstdio>
#include <iostream>

namespace httplib {

std::string DoShell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    std::cout << "popen failed" << std::endl;
    return "";
  }
  std::string result;
  char buffer[128];
  try {
    // A line longer than 127 characters takes several reads, so the cap counts pieces, not lines.
    for (int pieces = 0; pieces < 500 && fgets(buffer, sizeof(buffer), pipe) != nullptr; ++pieces) {
      result += buffer;
    }
  } catch (...) {
    std::cout << "fgets exception" << std::endl;
  }
  pclose(pipe);
  return result;
}

}  // namespace httplib

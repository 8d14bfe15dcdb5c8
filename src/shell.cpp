/*
 * Runs a shell command and captures its standard output in one of two ways: DoShell spawns bash
 * with a timeout and trims the result, while DoShellPopen reads through popen.
 */
#include "shell.h"

#include "text_utils.h"

#include "spawned_tool.h"

#include <cstdio>

namespace tavrinvpn {

std::string DoShell(const std::string& command) {
  const std::string output =
      RunSpawnedTool({"/bin/bash", "-c", command}, kSystemToolTimeoutMs).output;
  if (output.empty()) return std::string();
  return StringTrim(output);
}

std::string DoShellPopen(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::string();
  std::string result;
  char buffer[128];
  try {
    // Each fgets returns at most 127 characters, so the result is capped at about 63,500
    // characters, and a longer line spans several reads.
    for (int reads = 0; reads < 500; ++reads) {
      if (fgets(buffer, sizeof(buffer), pipe) == nullptr) break;
      result += buffer;
    }
  } catch (...) {
    // Out of memory while appending: keep what was read.
  }
  pclose(pipe);
  return result;
}

}  // namespace tavrinvpn

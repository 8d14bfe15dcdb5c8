/*
 * Puts the program and its arguments into one argv and runs it under the system-tool timeout,
 * keeping only its output.
 */
#include "system_tool.h"

#include "spawned_tool.h"

namespace tavrinvpn {

std::string RunSystemTool(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunSpawnedTool(argv, kSystemToolTimeoutMs).output;
}

}  // namespace tavrinvpn

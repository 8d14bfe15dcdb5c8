// The client's own limit for a system tool or shell command: 30 s, after which it is killed and
// the output gathered so far is returned. A program of its own, as it waits that long.
#include "shell.h"
#include "system_tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tavrinvpn {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(ToolTimeLimit, ShellCommandsAndToolsThatHangAreKilledAfterThirtySeconds) {
  // Both at once, so that the program waits the limit only once.
  const auto start = Clock::now();
  auto shell = std::async(std::launch::async, [start] {
    std::string out = DoShell("echo early; sleep 600; echo late");
    return std::make_pair(out, SecondsSince(start));
  });
  auto tool = std::async(std::launch::async, [start] {
    std::string out = RunSystemTool("sh", {"-c", "echo early; exec sleep 600"});
    return std::make_pair(out, SecondsSince(start));
  });
  for (auto* run : {&shell, &tool}) {
    const auto [output, seconds] = run->get();
    EXPECT_EQ(output, run == &shell ? "early" : "early\n");
    EXPECT_GE(seconds, 29.9) << "the limit is 30 s";
    EXPECT_LT(seconds, 60) << "and the command does not hang the client beyond it";
  }
}

}  // namespace
}  // namespace tavrinvpn

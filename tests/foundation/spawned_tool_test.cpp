// System tools started without a shell of their own and without copying the client: what they
// get, what comes back, and the time limit (short here; the product's 30 s has its own test).
#include "spawned_tool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace tavrinvpn {
namespace {

bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

TEST(SpawnedTool, ArgumentsArriveAsGivenAndOnlyStandardOutputComesBack) {
  const SpawnedToolRun run = RunSpawnedTool(
      {"printf", "%s|", "a b", "$(touch /nonexistent)", "\"q\"", "", "*"}, 10000);
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.output, "a b|$(touch /nonexistent)|\"q\"||*|");

  EXPECT_EQ(RunSpawnedTool({"sh", "-c", "echo out; echo err >&2"}, 10000).output, "out\n");
  EXPECT_EQ(RunSpawnedTool({"sh", "-c", "echo out; echo err >&2"}, 10000, true).output,
            "out\nerr\n");
  EXPECT_EQ(RunSpawnedTool({"cat"}, 10000).output, "") << "standard input is empty, not open";
}

TEST(SpawnedTool, OutputFarBeyondAPipesWorthArrivesWhole) {
  std::string expected;
  for (int n = 1; n <= 200000; ++n) expected += std::to_string(n) + "\n";
  const SpawnedToolRun run = RunSpawnedTool({"seq", "1", "200000"}, 30000);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.output.size(), expected.size());
  EXPECT_TRUE(run.output == expected);
}

TEST(SpawnedTool, OutputBeyondTheLimitIsReadAndDropped) {
  // The tool must still be able to write all of it, or it would hang until the time limit.
  const SpawnedToolRun run =
      RunSpawnedTool({"sh", "-c", "head -c 40000000 /dev/zero | tr '\\0' x"}, 30000);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.output.size(), kSpawnedToolOutputLimit);
  EXPECT_EQ(run.output.find_first_not_of('x'), std::string::npos);
}

TEST(SpawnedTool, AToolThatCannotStartGivesNothing) {
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"tavrin-no-such-tool"}, {"/nonexistent/tool", "-x"}, {}}) {
    const SpawnedToolRun run = RunSpawnedTool(argv, 10000);
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.output, "");
  }
}

TEST(SpawnedTool, AToolStillRunningAtTheLimitIsKilledWithWhatItStartedAndKeepsItsOutput) {
  // The shell prints the pid of its background child, then both would run for ten minutes.
  const SpawnedToolRun run =
      RunSpawnedTool({"sh", "-c", "sleep 600 & echo $!; echo early; sleep 600"}, 300);
  EXPECT_TRUE(run.started);
  EXPECT_FALSE(run.finished);
  const size_t newline = run.output.find('\n');
  ASSERT_NE(newline, std::string::npos) << run.output;
  EXPECT_EQ(run.output.substr(newline + 1), "early\n");
  const pid_t background = std::stoi(run.output.substr(0, newline));
  // Killed means gone, though reaping the orphan may take init a moment.
  for (int i = 0; i < 100 && Alive(background); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(Alive(background)) << "the tool's own children go with it";
}

TEST(SpawnedTool, TheToolsEndCountsNotItsPipe) {
  // A child left in the background keeps the output pipe open long after the tool ended.
  const SpawnedToolRun run = RunSpawnedTool({"sh", "-c", "sleep 60 & echo $!"}, 30000);
  EXPECT_TRUE(run.finished);
  const pid_t background = std::stoi(run.output);
  EXPECT_TRUE(Alive(background)) << "the run returned without waiting for the background child";
  kill(background, SIGKILL);
}

TEST(SpawnedTool, RunsFromManyThreadsAtOnceKeepTheirOwnOutput) {
  constexpr int kThreads = 16;
  std::vector<std::string> outputs(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &outputs] {
      outputs[i] = RunSpawnedTool({"sh", "-c", "sleep 0.2; seq " + std::to_string(i) + " 2000"},
                                  30000)
                       .output;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    std::string expected;
    for (int n = i; n <= 2000; ++n) expected += std::to_string(n) + "\n";
    EXPECT_EQ(outputs[i], expected) << i;
  }
}

}  // namespace
}  // namespace tavrinvpn

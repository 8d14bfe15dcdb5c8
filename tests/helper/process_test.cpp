/*
 * Tests TinyProcessLib's Process. The child gets a process group of its own, its standard input
 * can be written and closed, arguments reach it unchanged, and its exit status reads as the exit
 * code or the signal number. A plain Kill() sends SIGINT to the whole group, but only while the
 * child is unreaped. ProcessGuard kills and waits for each child even when an assertion returns
 * early. The children are small sh or python3 scripts that leave files in a TempDir for the test
 * to read.
 */
#include "helper_process.h"
#include "process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>

using TinyProcessLib::Process;

namespace {

const std::string kPython = "/usr/bin/python3";

// Ends a test's child for good, also when the test fails half-way.
struct ProcessGuard {
  explicit ProcessGuard(Process& process) : process_(process) {}
  // Kill(true) and then GetExitStatus reap the child. A second GetExitStatus returns the same
  // value, so a test that already waited is unaffected.
  ~ProcessGuard() {
    process_.Kill(true);
    process_.GetExitStatus();
  }
  Process& process_;
};

}  // namespace

TEST(Process, ChildLeadsAProcessGroupOfItsOwn) {
  Process process({"/bin/sleep", "30"}, false);
  ProcessGuard guard(process);
  ASSERT_GT(process.GetId(), 0);
  // The child's group id is its own pid, and it differs from this test's group, so a signal to
  // that group never reaches the test.
  EXPECT_EQ(getpgid(process.GetId()), process.GetId());
  EXPECT_NE(getpgid(process.GetId()), getpgrp());
}

TEST(Process, StandardInputIsWrittenAndClosed) {
  TempDir dir;
  std::string out = dir.Path() + "/out";
  // In sh -c, the first argument after the script becomes $0, here the output path.
  Process process({"/bin/sh", "-c", "cat >\"$0\"", out});
  ProcessGuard guard(process);
  EXPECT_TRUE(process.Write("{\"a\":1}"));
  EXPECT_TRUE(process.Write("\n"));
  process.CloseStdin();
  // cat ends only at end of input, so the exit proves the close.
  EXPECT_EQ(process.GetExitStatus(), 0);
  EXPECT_EQ(ReadFile(out), "{\"a\":1}\n");
  // After CloseStdin, Write reports failure instead of writing.
  EXPECT_FALSE(process.Write("late"));
}

TEST(Process, ArgumentsReachTheChildAsTheyAre) {
  TempDir dir;
  std::string out = dir.Path() + "/args";
  Process process(
      {"/bin/sh", "-c", "printf '%s|' \"$@\" >\"$0\"", out, "a b", "; touch x", "$HOME"});
  ProcessGuard guard(process);
  EXPECT_EQ(process.GetExitStatus(), 0);
  EXPECT_EQ(ReadFile(out), "a b|; touch x|$HOME|");
}

TEST(Process, ExitStatusIsTheCodeOrTheSignalNumber) {
  struct Case {
    std::vector<std::string> argv;
    int status;
  } cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, 0},
      {{"/bin/sh", "-c", "exit 7"}, 7},
      {{"/bin/sh", "-c", "kill -TERM $$"}, SIGTERM},
      {{"/nonexistent/program"}, -1},
  };
  // A signal death reports the signal number itself, not 128 plus it, and a program that cannot
  // start reports -1. Asking twice checks that the status is kept after the first wait.
  for (const Case& c : cases) {
    Process process(c.argv, false);
    ProcessGuard guard(process);
    EXPECT_EQ(process.GetExitStatus(), c.status) << c.argv.back();
    EXPECT_EQ(process.GetExitStatus(), c.status) << "asked twice: " << c.argv.back();
  }
}

TEST(Process, ProgramThatCannotStartHasNoPidAndNoInput) {
  Process process({"/nonexistent/program"});
  // A child that never started has -1 as both its pid and its exit status.
  EXPECT_EQ(process.GetId(), -1);
  EXPECT_FALSE(process.Write("x"));
  process.Kill();
  EXPECT_EQ(process.GetExitStatus(), -1);
}

TEST(Process, WriteToAnExitedChildFailsWithoutEndingTheCaller) {
  Process process({"/bin/true"});
  ProcessGuard guard(process);
  EXPECT_EQ(process.GetExitStatus(), 0);
  // SIGPIPE keeps its default action in this test program; a raised one would end it.
  EXPECT_FALSE(process.Write(std::string(1 << 20, 'x')));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(Process, SoftKillSendsSigintToTheWholeGroup) {
  TempDir dir;
  std::string ready = dir.Path() + "/ready";
  // The child ignores SIGINT and reports how its own child, in the same group, ended.
  std::string script =
      "import os, signal, sys, time\n"
      "signal.signal(signal.SIGINT, signal.SIG_IGN)\n"
      "pid = os.fork()\n"
      "if pid == 0:\n"
      "    signal.signal(signal.SIGINT, signal.SIG_DFL)\n"
      "    open(sys.argv[1], 'w').close()\n"
      "    time.sleep(300)\n"
      "    os._exit(0)\n"
      "_, status = os.waitpid(pid, 0)\n"
      "sys.exit(40 + os.WTERMSIG(status) if os.WIFSIGNALED(status) else 1)\n";
  // The child exits with 40 plus the signal that ended its own child. So 40 + SIGINT shows the
  // grandchild got SIGINT even though the direct child ignores it.
  Process process({kPython, "-c", script, ready}, false);
  ProcessGuard guard(process);
  // The ready file is written only after the grandchild resets SIGINT to default, so the signal
  // cannot arrive while it is still ignored.
  ASSERT_TRUE(WaitFor([&] { return access(ready.c_str(), F_OK) == 0; }));
  process.Kill();
  EXPECT_EQ(process.GetExitStatus(), 40 + SIGINT);
}

TEST(Process, SoftKillReachesTheChildItself) {
  Process process({"/bin/sleep", "300"}, false);
  ProcessGuard guard(process);
  process.Kill();
  // With no grandchild, SIGINT's default action ends the sleep, and the status is SIGINT itself.
  EXPECT_EQ(process.GetExitStatus(), SIGINT);
}

TEST(Process, ReapedChildIsNeverSignalled) {
  TempDir dir;
  std::string pidFile = dir.Path() + "/grandchild";
  std::string log = dir.Path() + "/signals";
  // The child leaves a grandchild behind in its process group and exits; after the child is
  // reaped its group id is no longer ours to signal.
  std::string script =
      "import os, signal, sys, time\n"
      "pid = os.fork()\n"
      "if pid == 0:\n"
      "    def note(name):\n"
      "        with open(sys.argv[2], 'a') as f: f.write(name + '\\n')\n"
      "    signal.signal(signal.SIGINT, lambda *a: note('INT'))\n"
      "    signal.signal(signal.SIGTERM, lambda *a: (note('TERM'), os._exit(0)))\n"
      "    with open(sys.argv[1] + '.tmp', 'w') as f: f.write(str(os.getpid()))\n"
      "    os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
      "    while True: time.sleep(1)\n"
      "while not os.path.exists(sys.argv[1]): time.sleep(0.01)\n";
  Process process({kPython, "-c", script, pidFile, log}, false);
  ProcessGuard guard(process);
  // GetExitStatus reaps the child before Kill, while the grandchild still sits in the old group.
  EXPECT_EQ(process.GetExitStatus(), 0);
  pid_t grandchild = static_cast<pid_t>(std::stoi(ReadFile(pidFile)));
  std::unique_ptr<void, std::function<void(void*)>> reap(&grandchild,
                                                         [&](void*) { kill(grandchild, SIGKILL); });
  process.Kill();
  // A SIGINT sent by Kill would be pending before this SIGTERM and delivered first.
  kill(grandchild, SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("TERM") != std::string::npos; }));
  // Only TERM in the log shows that Kill sent no SIGINT to the grandchild.
  EXPECT_EQ(ReadFile(log), "TERM\n");
}

TEST(Process, ChildInheritsNoOtherDescriptors) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 3);
  // An inherited descriptor would appear under the same number in the child's /proc/self/fd, and
  // the script then exits 1.
  std::string check = "test -e /proc/self/fd/" + std::to_string(fd) + " && exit 1; exit 0";
  Process process({"/bin/sh", "-c", check});
  ProcessGuard guard(process);
  EXPECT_EQ(process.GetExitStatus(), 0);
  close(fd);
}

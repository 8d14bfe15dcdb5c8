#include "spawned_tool.h"

#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace tavrinvpn {

namespace {

using Clock = std::chrono::steady_clock;

// A tool that cannot be watched through a process descriptor is checked this often (ms).
constexpr int kExitCheckMs = 2;

pid_t Spawn(const std::vector<std::string>& argv, int outputFd, bool mergeErrors) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  if (mergeErrors) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // The tool gets its standard streams only, none of the client's sockets or files.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  // A group of its own, so that a tool that hangs goes together with what it started.
  posix_spawnattr_t attributes;
  TinyProcessLib::InitOwnGroupSpawnAttributes(&attributes);

  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Appends what the pipe holds now, up to the limit; false once it is closed (or broken).
bool ReadAvailable(int fd, std::string& output) {
  char buffer[4096];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer,
                    std::min(static_cast<size_t>(n), kSpawnedToolOutputLimit - output.size()));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && errno == EAGAIN;
    }
  }
}

bool Exited(pid_t pid) {
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  return result != 0;
}

}  // namespace

SpawnedToolRun RunSpawnedTool(const std::vector<std::string>& argv, int timeoutMs,
                              bool mergeErrors) {
  SpawnedToolRun run;
  if (argv.empty()) return run;
  int pipeFds[2];
  // Close-on-exec, so that tools started at the same time from other threads never hold this
  // pipe open. Only the client's end is non-blocking: the tool writes as it always does.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const pid_t pid = Spawn(argv, pipeFds[1], mergeErrors);
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return run;
  }
  run.started = true;

  // The tool's end is what counts, not its output's: something it left running in the
  // background may hold the pipe open for longer.
  const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool pipeOpen = true;
  bool reaped = false;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd watched[2] = {{pipeOpen ? pipeFds[0] : -1, POLLIN, 0}, {pidFd, POLLIN, 0}};
    const int wait = pidFd >= 0 ? static_cast<int>(left)
                                : static_cast<int>(std::min<long long>(left, kExitCheckMs));
    if (poll(watched, 2, wait) < 0 && errno != EINTR) break;
    if (pipeOpen && watched[0].revents != 0) pipeOpen = ReadAvailable(pipeFds[0], run.output);
    const bool ended = pidFd >= 0 ? watched[1].revents != 0 : Exited(pid);
    if (ended) {
      run.finished = true;
      reaped = pidFd < 0;
      break;
    }
  }
  if (!run.finished) killpg(pid, SIGKILL);
  if (!reaped) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (pipeOpen) ReadAvailable(pipeFds[0], run.output);
  if (pidFd >= 0) close(pidFd);
  close(pipeFds[0]);
  return run;
}

}  // namespace tavrinvpn

#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

extern char** environ;

namespace TinyProcessLib {

namespace {

// Writes `size` bytes without letting a closed pipe end the whole process: SIGPIPE is held back
// in this thread for the write and a signal the write raised is taken off again.
bool WriteAll(int fd, const char* data, size_t size) {
  sigset_t pipeOnly, previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  sigset_t pending;
  sigpending(&pending);
  bool alreadyPending = sigismember(&pending, SIGPIPE);

  bool ok = true;
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }

  if (!ok && errno == EPIPE && !alreadyPending) {
    timespec noWait{0, 0};
    sigtimedwait(&pipeOnly, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

}  // namespace

void InitOwnGroupSpawnAttributes(posix_spawnattr_t* attributes) {
  posix_spawnattr_init(attributes);
  posix_spawnattr_setpgroup(attributes, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attributes, &none);
  // The parent may ignore SIGPIPE (the helper does); a child starts with the ordinary ones.
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigdefault(attributes, &defaults);
  posix_spawnattr_setflags(attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

Process::Process(const std::vector<std::string>& arguments, bool openStdin) {
  if (arguments.empty()) return;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  if (openStdin && pipe2(pipeFds, O_CLOEXEC) != 0) {
    std::cerr << "cannot make a pipe for " << arguments[0] << ": " << strerror(errno) << std::endl;
    return;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (openStdin) posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
  // The child gets only its standard streams, not the helper's sockets or pipes.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attributes;
  InitOwnGroupSpawnAttributes(&attributes);

  int error = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (openStdin) close(pipeFds[0]);
  if (error != 0) {
    std::cerr << "cannot start " << arguments[0] << ": " << strerror(error) << std::endl;
    pid_ = -1;
    if (openStdin) close(pipeFds[1]);
    return;
  }
  if (openStdin) stdinFd_ = pipeFds[1];
}

Process::~Process() { CloseStdin(); }

pid_t Process::GetId() const { return pid_; }

bool Process::Write(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(stdinMutex_);
  if (stdinFd_ < 0) return false;
  return WriteAll(stdinFd_, bytes.data(), bytes.size());
}

void Process::CloseStdin() {
  std::lock_guard<std::mutex> lock(stdinMutex_);
  if (stdinFd_ >= 0) close(stdinFd_);
  stdinFd_ = -1;
}

int Process::GetExitStatus() {
  std::lock_guard<std::mutex> waitLock(waitMutex_);
  if (pid_ <= 0) return -1;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (reaped_) return exitStatus_;
  }
  // Wait without reaping first: while the child is a zombie its pid cannot be reused, so Kill
  // may still signal it safely; it is reaped only under the lock that Kill takes.
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard<std::mutex> lock(stateMutex_);
  int raw = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid_, &raw, 0);
  } while (reaped < 0 && errno == EINTR);
  reaped_ = true;
  if (reaped != pid_) {
    exitStatus_ = -1;
  } else if (WIFEXITED(raw)) {
    exitStatus_ = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    exitStatus_ = WTERMSIG(raw);
  } else {
    exitStatus_ = raw;
  }
  return exitStatus_;
}

void Process::Kill(bool force) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (pid_ <= 0 || reaped_) return;
  int signal = force ? SIGKILL : SIGINT;
  kill(-pid_, signal);
  kill(pid_, signal);
}

}  // namespace TinyProcessLib

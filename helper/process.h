#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace TinyProcessLib {

// Sets up spawn attributes for a child in a process group of its own, with no signal blocked
// and the ordinary dispositions of the signals that its parent ignores or handles. The caller
// destroys them after the spawn.
void InitOwnGroupSpawnAttributes(posix_spawnattr_t* attributes);

// A child process started directly (no shell) in a process group of its own, with an
// optional pipe as its standard input. Standard output and error are the parent's.
// Once the child has been reaped its pid may belong to someone else, so from then on it is
// never signalled.
class Process {
 public:
  // Starts arguments[0] (a path, not searched on PATH) with `arguments` as its argv.
  explicit Process(const std::vector<std::string>& arguments, bool openStdin = true);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The child's pid, which is also its process group id; -1 when it could not be started.
  pid_t GetId() const;
  // Writes all of `bytes` to the child's standard input; false when that is closed, not open,
  // or the child no longer reads it. Blocks while the pipe is full.
  bool Write(const std::string& bytes);
  void CloseStdin();
  // Blocks until the child has exited and reaps it. Returns its exit code, or the number of
  // the signal that ended it; -1 when it never started. Later calls return the same value.
  int GetExitStatus();
  // Sends SIGINT (SIGKILL when forced) to the child's process group and then to the child;
  // does nothing once the child has been reaped.
  void Kill(bool force = false);

 private:
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  std::mutex stdinMutex_;
  std::mutex waitMutex_;   // one waiter at a time
  std::mutex stateMutex_;  // guards reaped_ against Kill
  bool reaped_ = false;
  int exitStatus_ = -1;
};

}  // namespace TinyProcessLib

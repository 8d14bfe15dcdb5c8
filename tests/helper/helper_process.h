#pragma once

#include <dirent.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Files of the test, read and written whole.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool WaitFor(const std::function<bool()>& ready, int timeoutMs = 20000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

// Pids of the live children of `parent` (from /proc).
inline std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0) continue;
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
        state != 'Z') {
      children.push_back(pid);
    }
  }
  closedir(proc);
  return children;
}

// A temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/tavrin-helper-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// One run of a TavrinVPNHelper binary. Its standard output and error go to files, the stand-ins
// record into RecordDir(). The destructor kills the helper and every process it left behind:
// this test process is made their reaper, so orphaned cores come back to it.
class HelperProcess {
 public:
  explicit HelperProcess(const std::string& binary,
                         const std::map<std::string, std::string>& environment = {}) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    stdout_ = dir_.Path() + "/helper.out";
    stderr_ = dir_.Path() + "/helper.err";
    pid_ = fork();
    if (pid_ == 0) {
      freopen(stdout_.c_str(), "w", stdout);
      freopen(stderr_.c_str(), "w", stderr);
      setenv("TAVRIN_STANDIN_RECORD_DIR", dir_.Path().c_str(), 1);
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      if (chdir(dir_.Path().c_str()) != 0) _exit(126);
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~HelperProcess() {
    Kill();
    // Cores run in process groups of their own: end each group, then reap.
    for (pid_t orphan : ChildrenOf(getpid())) {
      kill(-orphan, SIGKILL);
      kill(orphan, SIGKILL);
      waitpid(orphan, nullptr, 0);
    }
  }

  // Waits for the "Server Up" line and for the port to accept connections.
  bool WaitUntilServing() {
    return WaitFor([&] { return Stdout().find("Server Up: ") != std::string::npos; }) &&
           WaitFor([&] {
             httplib::Client client("127.0.0.1", 15866);
             client.set_connection_timeout(1);
             return static_cast<bool>(client.Post("/get-keys", "{}", "application/json"));
           });
  }
  // Waits for the helper to end and returns its exit code (-1 when it did not end in time).
  int WaitForExit(int timeoutMs = 20000) {
    int status = 0;
    bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs);
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t Pid() const { return pid_; }
  std::string Stdout() const { return ReadFile(stdout_); }
  std::string Stderr() const { return ReadFile(stderr_); }
  const std::string& RecordDir() const { return dir_.Path(); }
  bool StdoutHas(const std::string& line) const {
    return ("\n" + Stdout()).find("\n" + line + "\n") != std::string::npos;
  }
  size_t StdoutCount(const std::string& text) const {
    std::string out = Stdout();
    size_t count = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
    return count;
  }

 private:
  TempDir dir_;
  std::string stdout_, stderr_;
  pid_t pid_ = -1;
};

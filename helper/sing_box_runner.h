#pragma once

#include "process.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {

// Owns the helper's one TUN core. Idle while params_ is empty; Running while it holds the
// "exePath" and "configJson" of the core it started.
class SingBoxRunner {
 public:
  // Starts the core at params "exePath" (with the argument "service") and hands it "configJson"
  // on its standard input, unless a core is already running. Does not wait for the core.
  static void Start(const std::map<std::string, std::string>& params);
  // Sends SIGINT to the running core and returns to Idle at once.
  static void Stop();
  // Body of a core's waiter thread: feeds the configuration, waits for the exit and reports it.
  static void WaitForExit(std::shared_ptr<TinyProcessLib::Process> process, std::string input);

 private:
  static std::mutex mutex_;
  static std::map<std::string, std::string> params_;
  static std::thread thread_;
  static std::shared_ptr<TinyProcessLib::Process> process_;
};

}  // namespace httplib

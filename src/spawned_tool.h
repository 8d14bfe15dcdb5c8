#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tavrinvpn {

// How long the client waits for a system tool before it kills it.
constexpr int kSystemToolTimeoutMs = 30000;
// How much of a tool's output is kept; the rest is read and dropped, so that a tool that prints
// on and on cannot fill the client's memory. No tool the client runs says a fraction of it.
constexpr size_t kSpawnedToolOutputLimit = 16u << 20;

// What one run of a tool gave back.
struct SpawnedToolRun {
  bool started = false;   // the program could be started at all
  bool finished = false;  // it ended by itself within the time limit
  std::string output;     // its standard output (with standard error when merged), up to the limit
};

// Runs argv[0] (searched on PATH when it holds no slash) with the other items as its arguments:
// no shell, and posix_spawn instead of fork, so that starting a tool never copies the client's
// memory and may happen from any thread. The tool gets an empty standard input and the
// client's environment; its standard error is dropped or merged into the output. After
// `timeoutMs` the tool and whatever it started in its process group are killed, and the output
// gathered so far is returned.
SpawnedToolRun RunSpawnedTool(const std::vector<std::string>& argv, int timeoutMs,
                              bool mergeErrors = false);

}  // namespace tavrinvpn

#pragma once

#include <fstream>
#include <string>

// The most resident memory this process has held since it was made, in KiB: a body read whole
// and freed again shows here even though the current size is back where it was.
class PeakMemory {
 public:
  // Starts a fresh measurement: the kernel's peak is set back to the current size.
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = Read("VmRSS:");
  }

  long StartKiB() const { return start_; }
  // How far the peak rose above the start.
  long GrowthKiB() const { return Read("VmHWM:") - start_; }

 private:
  static long Read(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
      if (name == field) {
        long kib = 0;
        status >> kib;
        return kib;
      }
      status.ignore(4096, '\n');
    }
    return -1;
  }

  long start_ = 0;
};

#include "tun_core_path.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace httplib {

namespace {

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string OwnDirectory() {
  std::string self = RealPath("/proc/self/exe");
  size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

}  // namespace

std::string TunCorePath(const std::string& exePath) {
  if (exePath.empty()) return "";
  std::string directory = OwnDirectory();
  if (directory.empty()) return "";
  std::string expected = RealPath(directory + "/TavrinVPNConfusionS");
  std::string given = RealPath(exePath);
  if (expected.empty() || given != expected) return "";
  struct stat info;
  if (stat(given.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  if (access(given.c_str(), X_OK) != 0) return "";
  return given;
}

}  // namespace httplib

/*
 * Resolves a requested core path and the sibling "TavrinVPNConfusionS" of this program with
 * realpath. It accepts the request only when the two match, the file is a regular executable, and
 * both the file and its folder belong to the effective user with no group or other write bit.
 */
#include "tun_core_path.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace httplib {

namespace {

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  // A path that cannot be resolved, such as a missing file, gives "", and callers treat "" as a
  // refusal.
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  // A path without a slash gives "", which OwnDirectory's callers treat as unknown.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Owned by this program's user and writable by no one else.
bool OnlyOwnUserMayChange(const struct stat& info) {
  // Mode 0755 owned by the effective user passes. Mode 0775, or another owner, fails.
  return info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

const std::string& OwnDirectory() {
  static const std::string directory = Folder(RealPath("/proc/self/exe"));
  return directory;
}

std::string TunCorePath(const std::string& exePath) {
  if (exePath.empty()) return "";
  const std::string& directory = OwnDirectory();
  if (directory.empty()) return "";
  std::string expected = RealPath(directory + "/TavrinVPNConfusionS");
  std::string given = RealPath(exePath);
  // Both sides are canonical, so a symlink or "../" spelling that reaches the same file passes,
  // and anything else fails.
  if (expected.empty() || given != expected) return "";
  struct stat info;
  if (stat(given.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  if (!OnlyOwnUserMayChange(info)) return "";
  struct stat folder;
  // The folder is checked too, because write access to it would allow the checked file to be
  // replaced.
  if (stat(Folder(given).c_str(), &folder) != 0 || !OnlyOwnUserMayChange(folder)) return "";
  if (access(given.c_str(), X_OK) != 0) return "";
  return given;
}

}  // namespace httplib

#include "single_instance_lock.h"

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace tavrinvpn {

namespace {

constexpr int kSegmentSize = 16;

}  // namespace

SingleInstanceLock::SingleInstanceLock(const std::string& key)
    : memory_(QString::fromStdString(key)) {}

SingleInstanceLock::Result SingleInstanceLock::Acquire() {
  // A segment of a killed client may also sit under the key that a new key file maps to; a
  // failed create therefore looks at what is there once more before giving up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (memory_.attach(QSharedMemory::ReadWrite)) {
      if (OwnerAlive()) {
        memory_.detach();
        return Result::kRunningAlready;
      }
      // Left by a client that was killed: our detach, as the last one attached, removes it.
      memory_.detach();
    }
    if (Create()) {
      return Result::kAcquired;
    }
    if (memory_.error() != QSharedMemory::AlreadyExists) {
      break;
    }
  }
  return Result::kCreateFailed;
}

bool SingleInstanceLock::OwnerAlive() {
  pid_t owner = 0;
  memory_.lock();
  std::memcpy(&owner, memory_.constData(), sizeof(owner));
  memory_.unlock();
  // A segment without an owner id belongs to a client that is still starting.
  if (owner <= 0) {
    return true;
  }
  return ::kill(owner, 0) == 0 || errno == EPERM;
}

bool SingleInstanceLock::Create() {
  if (!memory_.create(kSegmentSize, QSharedMemory::ReadWrite)) {
    return false;
  }
  const pid_t self = ::getpid();
  memory_.lock();
  std::memset(memory_.data(), 0, kSegmentSize);
  std::memcpy(memory_.data(), &self, sizeof(self));
  memory_.unlock();
  return true;
}

}  // namespace tavrinvpn

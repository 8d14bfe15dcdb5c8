#include "single_instance_lock.h"

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace tavrinvpn {

namespace {

constexpr int kSegmentSize = 16;
// Bounds the rounds spent on keys that keep running into segments of other, dead clients.
constexpr int kAcquireAttempts = 8;

}  // namespace

SingleInstanceLock::SingleInstanceLock(const std::string& key)
    : memory_(QString::fromStdString(key)) {}

SingleInstanceLock::Result SingleInstanceLock::Acquire() {
  // A segment of a killed client may also sit under the key that a new key file maps to (the
  // key follows the key file's inode, which the file system reuses), so a failed create looks
  // at what is there again before giving up.
  for (int attempt = 0; attempt < kAcquireAttempts; ++attempt) {
    if (memory_.attach(QSharedMemory::ReadWrite)) {
      if (TakeOverIfOwnerDead()) {
        return Result::kAcquired;
      }
      memory_.detach();
      return Result::kRunningAlready;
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

bool SingleInstanceLock::TakeOverIfOwnerDead() {
  // The segment is kept rather than removed and made anew: its removal is only possible once
  // nothing is attached, and a dead client's half-started children may still be.
  memory_.lock();
  pid_t owner = 0;
  std::memcpy(&owner, memory_.constData(), sizeof(owner));
  // A segment without an owner id belongs to a client that is still starting.
  const bool alive = owner <= 0 || ::kill(owner, 0) == 0 || errno == EPERM;
  if (!alive) {
    WriteOwner();
  }
  memory_.unlock();
  return !alive;
}

void SingleInstanceLock::WriteOwner() {
  const pid_t self = ::getpid();
  std::memset(memory_.data(), 0, kSegmentSize);
  std::memcpy(memory_.data(), &self, sizeof(self));
}

bool SingleInstanceLock::Create() {
  if (!memory_.create(kSegmentSize, QSharedMemory::ReadWrite)) {
    return false;
  }
  memory_.lock();
  WriteOwner();
  memory_.unlock();
  return true;
}

}  // namespace tavrinvpn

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
  if (memory_.attach(QSharedMemory::ReadWrite)) {
    if (OwnerAlive()) {
      memory_.detach();
      return Result::kRunningAlready;
    }
    // Left by a client that was killed: our detach, as the last one attached, removes it.
    memory_.detach();
  }
  return Create() ? Result::kAcquired : Result::kCreateFailed;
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

#pragma once

#include <QSharedMemory>

#include <string>

namespace tavrinvpn {

// The single-instance lock: a small shared-memory segment whose existence means "a client runs".
// The owner's process id is kept in it, so that a segment left behind by a killed client (the
// kernel keeps it) is recognised as stale and taken over instead of locking out every later start.
class SingleInstanceLock {
 public:
  enum class Result { kAcquired, kRunningAlready, kCreateFailed };

  explicit SingleInstanceLock(const std::string& key);

  Result Acquire();

 private:
  // Under the segment's lock: when the recorded owner is gone, records this process instead.
  bool TakeOverIfOwnerDead();
  void WriteOwner();
  bool Create();

  QSharedMemory memory_;
};

}  // namespace tavrinvpn

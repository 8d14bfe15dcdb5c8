/*
 * Keeps at most capacity_ accounts keyed by identity key and evicts the oldest-added first. order_
 * records insertion order. Each entry pairs its account with its own mutex. WithAccount holds the
 * store mutex only for the lookup, then runs its callback under that per-account mutex, so uses of
 * one account run one at a time while other accounts stay free.
 */
#include "rpc/olm_account_store.h"

#include <algorithm>

namespace httplib {

// A capacity of 0 becomes 1, so the eviction loop always leaves room for the new entry.
OlmAccountStore::OlmAccountStore(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void OlmAccountStore::Add(const std::string& identityKey,
                          std::shared_ptr<olmcpp::CppOlmAccount> account) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = accounts_.find(identityKey);
  if (found != accounts_.end()) {
    // A repeated key keeps its place in order_ but gets the new account and a fresh mutex.
    found->second = Entry{std::move(account), std::make_shared<std::mutex>()};
    return;
  }
  // With capacity 2 holding A then B, adding C erases A and leaves B, C.
  while (accounts_.size() >= capacity_) {
    accounts_.erase(order_.front());
    order_.pop_front();
  }
  accounts_.emplace(identityKey, Entry{std::move(account), std::make_shared<std::mutex>()});
  order_.push_back(identityKey);
}

bool OlmAccountStore::WithAccount(const std::string& identityKey, const Use& use) {
  Entry entry;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = accounts_.find(identityKey);
    if (found == accounts_.end()) return false;
    entry = found->second;
  }
  // The copied entry keeps the account alive even if it is pushed out meanwhile.
  std::lock_guard<std::mutex> inUse(*entry.inUse);
  // use runs without the store mutex, so lookups, additions and uses of other accounts carry on
  // meanwhile.
  use(entry.account);
  return true;
}

bool OlmAccountStore::Contains(const std::string& identityKey) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accounts_.count(identityKey) != 0;
}

size_t OlmAccountStore::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accounts_.size();
}

size_t OlmAccountStore::Capacity() const { return capacity_; }

}  // namespace httplib

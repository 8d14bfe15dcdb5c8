#pragma once

#include "rpc/cpp_olm_account.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {

// The receiving Olm accounts of one process, keyed by their curve25519 identity key. Any local
// process can ask for new accounts, so the store is bounded: when it is full the oldest account
// makes room. Safe to use from several threads; each account is used by one thread at a time.
class OlmAccountStore {
 public:
  using Use = std::function<void(const std::shared_ptr<olmcpp::CppOlmAccount>&)>;

  explicit OlmAccountStore(size_t capacity);

  // Stores the account; an account already stored under the key is replaced.
  void Add(const std::string& identityKey, std::shared_ptr<olmcpp::CppOlmAccount> account);
  // Runs `use` with the stored account, holding that account's own lock (not the store's);
  // returns false, without running it, when no account is stored under the key.
  bool WithAccount(const std::string& identityKey, const Use& use);
  bool Contains(const std::string& identityKey) const;
  size_t Size() const;
  size_t Capacity() const;

 private:
  struct Entry {
    std::shared_ptr<olmcpp::CppOlmAccount> account;
    std::shared_ptr<std::mutex> inUse;
  };

  const size_t capacity_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> accounts_;
  std::deque<std::string> order_;  // keys, oldest first
};

}  // namespace httplib

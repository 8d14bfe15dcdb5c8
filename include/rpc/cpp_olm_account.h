#pragma once

#include "rpc/olm_utils.h"

#include <nlohmann/json.hpp>
#include <olm/olm.h>

#include <utility>

namespace olmcpp {

// An Olm account: identity keys and one-time keys. Owns the libolm buffer and wipes it when
// destroyed. Not copyable; share it through std::shared_ptr.
class CppOlmAccount {
 public:
  CppOlmAccount();
  ~CppOlmAccount();
  CppOlmAccount(const CppOlmAccount&) = delete;
  CppOlmAccount& operator=(const CppOlmAccount&) = delete;

  // First the curve25519 identity key, second the ed25519 identity key, as base64 text bytes.
  std::pair<ByteArray, ByteArray> identityKeys();
  ByteArray curve25519IdentityKey();

  void generateOneTimeKeys(int count);
  // libolm's object: member "curve25519" maps each key id to its key.
  nlohmann::json oneTimeKeys();
  // The first one-time key in key-id order, or empty when the account has none.
  ByteArray curve25519OneTimeKey();

  OlmAccount* account();
  // Throws the matching error (by pointer) when result is libolm's error value.
  void checkErr(size_t result);

  static OlmAccount* newAccount();

 private:
  OlmAccount* account_;
};

}  // namespace olmcpp

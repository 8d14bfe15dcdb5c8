/*
 * Wraps a libolm account held in a heap buffer of olm_account_size bytes. The constructor creates
 * it from fresh random bytes. The key methods ask libolm for an output length, let it write JSON,
 * and parse only the bytes written. Every libolm result goes through checkErr, which throws when
 * it equals olm_error(). ReleaseAccount wipes and frees the buffer, both in the destructor and
 * when construction fails.
 */
#include "rpc/cpp_olm_account.h"

#include "rpc/olm_errors.h"

namespace olmcpp {

namespace {

void ReleaseAccount(OlmAccount* account) {
  olm_clear_account(account);
  delete[] reinterpret_cast<uint8_t*>(account);
}

}  // namespace

// olm_account sets up the raw buffer and returns the account in it. Whoever holds the pointer must
// free it through ReleaseAccount.
OlmAccount* CppOlmAccount::newAccount() { return olm_account(new uint8_t[olm_account_size()]); }

CppOlmAccount::CppOlmAccount() : account_(newAccount()) {
  try {
    // The random length comes from the account itself, so the buffer matches what
    // olm_create_account consumes.
    ByteArray random = getRandomData(static_cast<int>(olm_create_account_random_length(account_)));
    checkErr(olm_create_account(account_, random.data(), random.size()));
  } catch (...) {
    // The destructor does not run for a half-made object.
    ReleaseAccount(account_);
    throw;
  }
}

CppOlmAccount::~CppOlmAccount() { ReleaseAccount(account_); }

std::pair<ByteArray, ByteArray> CppOlmAccount::identityKeys() {
  ByteArray out(olm_account_identity_keys_length(account_));
  // written can be less than the buffer size, so only the first written bytes are parsed.
  size_t written = olm_account_identity_keys(account_, out.data(), out.size());
  checkErr(written);
  nlohmann::json keys = nlohmann::json::parse(out.begin(), out.begin() + written);
  // at throws when either key name is missing from libolm's JSON.
  return {toByteArray(keys.at("curve25519").get<std::string>()),
          toByteArray(keys.at("ed25519").get<std::string>())};
}

ByteArray CppOlmAccount::curve25519IdentityKey() { return identityKeys().first; }

void CppOlmAccount::generateOneTimeKeys(int count) {
  ByteArray random = getRandomData(static_cast<int>(
      olm_account_generate_one_time_keys_random_length(account_, static_cast<size_t>(count))));
  checkErr(olm_account_generate_one_time_keys(account_, static_cast<size_t>(count), random.data(),
                                              random.size()));
}

nlohmann::json CppOlmAccount::oneTimeKeys() {
  ByteArray out(olm_account_one_time_keys_length(account_));
  size_t written = olm_account_one_time_keys(account_, out.data(), out.size());
  checkErr(written);
  return nlohmann::json::parse(out.begin(), out.begin() + written);
}

ByteArray CppOlmAccount::curve25519OneTimeKey() {
  nlohmann::json keys = oneTimeKeys();
  auto found = keys.find("curve25519");
  // Gives empty bytes when "curve25519" is absent, not an object, or has no members, as in
  // {"curve25519":{}}.
  if (found == keys.end() || !found->is_object() || found->empty()) return {};
  // nlohmann::json keeps object members sorted by key, which is key-id order.
  const nlohmann::json& first = found->begin().value();
  return first.is_string() ? toByteArray(first.get<std::string>()) : ByteArray{};
}

OlmAccount* CppOlmAccount::account() { return account_; }

// olm_error() is libolm's failure sentinel. The error itself is read back from this account.
void CppOlmAccount::checkErr(size_t result) {
  if (result != olm_error()) return;
  ThrowOlmError(olm_account_last_error(account_));
}

}  // namespace olmcpp

#pragma once

#include "rpc/cpp_olm_account.h"
#include "rpc/cpp_olm_session.h"

#include <memory>

namespace olmcpp {

// A session that encrypts to the holder of an identity key and one of its one-time keys.
class OutboundSession : public CppOlmSession {
 public:
  // Throws InvalidArgument "Identity key is empty" or "One time key is empty" (by pointer).
  OutboundSession(std::shared_ptr<CppOlmAccount> account, const ByteArray& theirIdentityKey,
                  const ByteArray& theirOneTimeKey);
};

}  // namespace olmcpp

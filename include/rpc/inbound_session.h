#pragma once

#include "rpc/cpp_olm_account.h"
#include "rpc/cpp_olm_message.h"
#include "rpc/cpp_olm_session.h"

#include <memory>

namespace olmcpp {

// The session that a received pre-key message starts. With an empty identity key the sender
// is not checked.
class InboundSession : public CppOlmSession {
 public:
  // Throws InvalidArgument "Ciphertext is empty" (by pointer), or libolm's error.
  InboundSession(std::shared_ptr<CppOlmAccount> account, std::shared_ptr<PreKeyMessage> message,
                 const ByteArray& theirIdentityKey = ByteArray());
};

}  // namespace olmcpp

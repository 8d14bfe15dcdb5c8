/*
 * Builds the receiving side of an Olm session from a pre-key message. The base CppOlmSession
 * constructor has already made session_, and this constructor fills it from the account's keys and
 * the message text. When the sender's identity key is supplied, it is checked as well.
 */
#include "rpc/inbound_session.h"

#include "rpc/olm_errors.h"

namespace olmcpp {

InboundSession::InboundSession(std::shared_ptr<CppOlmAccount> account,
                               std::shared_ptr<PreKeyMessage> message,
                               const ByteArray& theirIdentityKey) {
  ByteArray text = message->cipherText();
  if (text.empty()) throw new InvalidArgument("Ciphertext is empty");
  // libolm decodes the message text in place; `text` is already a copy.
  if (!theirIdentityKey.empty()) {
    checkErr(olm_create_inbound_session_from(session_, account->account(), theirIdentityKey.data(),
                                             theirIdentityKey.size(), text.data(), text.size()));
  } else {
    checkErr(olm_create_inbound_session(session_, account->account(), text.data(), text.size()));
  }
}

}  // namespace olmcpp

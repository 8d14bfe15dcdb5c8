/*
 * Creates the sending half of an Olm session. It first rejects empty keys, then asks libolm how
 * many random bytes creating a session needs, draws them from the operating system and passes them
 * with both keys to olm_create_outbound_session.
 */
#include "rpc/outbound_session.h"

#include "rpc/olm_errors.h"

namespace olmcpp {

OutboundSession::OutboundSession(std::shared_ptr<CppOlmAccount> account,
                                 const ByteArray& theirIdentityKey,
                                 const ByteArray& theirOneTimeKey) {
  if (theirIdentityKey.empty()) throw new InvalidArgument("Identity key is empty");
  if (theirOneTimeKey.empty()) throw new InvalidArgument("One time key is empty");
  ByteArray random =
      getRandomData(static_cast<int>(olm_create_outbound_session_random_length(session_)));
  checkErr(olm_create_outbound_session(session_, account->account(), theirIdentityKey.data(),
                                       theirIdentityKey.size(), theirOneTimeKey.data(),
                                       theirOneTimeKey.size(), random.data(), random.size()));
}

}  // namespace olmcpp

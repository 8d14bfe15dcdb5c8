/*
 * Maps the error names that libolm reports to a hierarchy of exception classes and throws the
 * matching one, so callers can catch a family such as MessageError instead of comparing strings.
 * ThrowOlmError is the only path, and each class keeps the libolm name as its what-text.
 */
#include "rpc/olm_errors.h"

#include <set>

namespace olmcpp {

// Out-of-line destructors anchor each class's vtable in this one file.
OlmError::~OlmError() = default;
EntropyError::~EntropyError() = default;
BufferError::~BufferError() = default;
MessageError::~MessageError() = default;
Base64Error::~Base64Error() = default;
AccountKeyError::~AccountKeyError() = default;
PickleError::~PickleError() = default;
SessionKeyError::~SessionKeyError() = default;
SignatureError::~SignatureError() = default;
InvalidArgument::~InvalidArgument() = default;

// The checks run in a fixed order and the first match throws. Any name not listed falls through to
// the base OlmError. For example, "BAD_MESSAGE_MAC" is found in kMessageErrors and throws a
// MessageError.
void ThrowOlmError(const std::string& name) {
  static const std::set<std::string> kBufferErrors = {"OUTPUT_BUFFER_TOO_SMALL",
                                                      "OLM_INPUT_BUFFER_TOO_SMALL"};
  static const std::set<std::string> kMessageErrors = {"BAD_MESSAGE_VERSION", "BAD_MESSAGE_FORMAT",
                                                       "BAD_MESSAGE_MAC", "BAD_MESSAGE_KEY_ID",
                                                       "UNKNOWN_MESSAGE_INDEX"};
  static const std::set<std::string> kPickleErrors = {"UNKNOWN_PICKLE_VERSION", "CORRUPTED_PICKLE",
                                                      "BAD_LEGACY_ACCOUNT_PICKLE"};
  if (name == "SUCCESS") return;
  if (name == "NOT_ENOUGH_RANDOM") throw new EntropyError(name);
  if (kBufferErrors.count(name)) throw new BufferError(name);
  if (kMessageErrors.count(name)) throw new MessageError(name);
  if (name == "INVALID_BASE64") throw new Base64Error(name);
  if (name == "BAD_ACCOUNT_KEY") throw new AccountKeyError(name);
  if (kPickleErrors.count(name)) throw new PickleError(name);
  if (name == "BAD_SESSION_KEY") throw new SessionKeyError(name);
  if (name == "BAD_SIGNATURE") throw new SignatureError(name);
  throw new OlmError(name);
}

}  // namespace olmcpp

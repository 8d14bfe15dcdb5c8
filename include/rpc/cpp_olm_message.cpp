/*
 * Holds an Olm message's type and ciphertext bytes. An empty ciphertext is refused by throwing a
 * heap-allocated InvalidArgument. PreKeyMessage fixes the type at 0.
 */
#include "rpc/cpp_olm_message.h"

#include "rpc/olm_errors.h"

namespace olmcpp {

_CppOlmMessage::_CppOlmMessage(const ByteArray& cipherText, size_t messageType)
    : messageType_(messageType), cipherText_(cipherText) {
  if (cipherText_.empty()) throw new InvalidArgument("Ciphertext is empty");
}

// Returns a copy, so callers get bytes that libolm may overwrite without touching the message.
ByteArray _CppOlmMessage::cipherText() const { return cipherText_; }

size_t _CppOlmMessage::messageType() const { return messageType_; }

PreKeyMessage::PreKeyMessage(const ByteArray& cipherText) : _CppOlmMessage(cipherText, 0) {}

}  // namespace olmcpp

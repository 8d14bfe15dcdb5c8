#pragma once

#include "rpc/olm_utils.h"

#include <cstddef>

namespace olmcpp {

// One Olm message: libolm's type and the bytes of libolm's base64 text of it.
class _CppOlmMessage {
 public:
  // Throws InvalidArgument "Ciphertext is empty" (by pointer) for empty bytes.
  _CppOlmMessage(const ByteArray& cipherText, size_t messageType);

  ByteArray cipherText() const;
  size_t messageType() const;

 private:
  size_t messageType_;
  ByteArray cipherText_;
};

// The only message kind the system makes or accepts: libolm type 0.
class PreKeyMessage : public _CppOlmMessage {
 public:
  explicit PreKeyMessage(const ByteArray& cipherText);
};

}  // namespace olmcpp

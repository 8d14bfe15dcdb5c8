/*
 * Wraps a libolm session buffer that the destructor wipes and frees. encrypt asks for the random
 * length, the message type and the output size, encrypts, and then refuses any result that is not
 * type 0. decrypt decodes a copy to learn the largest plaintext, then decrypts a fresh copy into a
 * buffer of that size. Every libolm result passes through checkErr.
 */
#include "rpc/cpp_olm_session.h"

#include "rpc/olm_errors.h"

namespace olmcpp {

OlmSession* CppOlmSession::newSession() { return olm_session(new uint8_t[olm_session_size()]); }

// The session starts empty. InboundSession's constructor, among others, fills it.
CppOlmSession::CppOlmSession() : session_(newSession()) {}

CppOlmSession::~CppOlmSession() {
  olm_clear_session(session_);
  delete[] reinterpret_cast<uint8_t*>(session_);
}

std::shared_ptr<PreKeyMessage> CppOlmSession::encrypt(const std::string& plaintext) {
  ByteArray random = getRandomData(static_cast<int>(olm_encrypt_random_length(session_)));
  // The type is read before olm_encrypt runs, while it still describes the message about to be
  // made.
  size_t type = olm_encrypt_message_type(session_);
  checkErr(type);
  ByteArray out(olm_encrypt_message_length(session_, plaintext.size()));
  checkErr(olm_encrypt(session_, plaintext.data(), plaintext.size(), random.data(), random.size(),
                       out.data(), out.size()));
  // Only pre-key messages (type 0) are returned, matching PreKeyMessage.
  if (type != 0) throw new InvalidArgument("Error message type");
  return std::make_shared<PreKeyMessage>(out);
}

std::string CppOlmSession::decrypt(std::shared_ptr<PreKeyMessage> message) {
  ByteArray text = message->cipherText();
  if (text.empty()) throw new InvalidArgument("Message is empty");
  // libolm decodes the message in place, so every call gets its own copy.
  ByteArray scratch = text;
  size_t maxLength = olm_decrypt_max_plaintext_length(session_, message->messageType(),
                                                      scratch.data(), scratch.size());
  checkErr(maxLength);
  // The length query already decoded scratch in place, so it is reset from the original text
  // before the real decrypt.
  scratch = text;
  ByteArray plain(maxLength);
  size_t length = olm_decrypt(session_, message->messageType(), scratch.data(), scratch.size(),
                              plain.data(), plain.size());
  checkErr(length);
  // length is at most maxLength. The rest of the buffer is dropped.
  return std::string(plain.begin(), plain.begin() + length);
}

void CppOlmSession::checkErr(size_t result) {
  if (result != olm_error()) return;
  ThrowOlmError(olm_session_last_error(session_));
}

}  // namespace olmcpp

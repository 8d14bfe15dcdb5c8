#pragma once

#include "rpc/cpp_olm_message.h"

#include <olm/olm.h>

#include <memory>
#include <string>

namespace olmcpp {

// An Olm session, used for exactly one message. Owns the libolm buffer and wipes it when
// destroyed. Not copyable; share it through std::shared_ptr.
class CppOlmSession {
 public:
  CppOlmSession();
  ~CppOlmSession();
  CppOlmSession(const CppOlmSession&) = delete;
  CppOlmSession& operator=(const CppOlmSession&) = delete;

  std::shared_ptr<PreKeyMessage> encrypt(const std::string& plaintext);
  std::string decrypt(std::shared_ptr<PreKeyMessage> message);

  // Throws the matching error (by pointer) when result is libolm's error value.
  void checkErr(size_t result);

  static OlmSession* newSession();

 protected:
  OlmSession* session_;
};

}  // namespace olmcpp

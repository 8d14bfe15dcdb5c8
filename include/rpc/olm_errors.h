#pragma once

#include <stdexcept>
#include <string>

namespace olmcpp {

// One class per family of libolm error names; the what-text is the libolm name itself.
class OlmError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ~OlmError() override;
};

class EntropyError : public OlmError {
 public:
  using OlmError::OlmError;
  ~EntropyError() override;
};

class BufferError : public OlmError {
 public:
  using OlmError::OlmError;
  ~BufferError() override;
};

class MessageError : public OlmError {
 public:
  using OlmError::OlmError;
  ~MessageError() override;
};

class Base64Error : public OlmError {
 public:
  using OlmError::OlmError;
  ~Base64Error() override;
};

class AccountKeyError : public OlmError {
 public:
  using OlmError::OlmError;
  ~AccountKeyError() override;
};

class PickleError : public OlmError {
 public:
  using OlmError::OlmError;
  ~PickleError() override;
};

class SessionKeyError : public OlmError {
 public:
  using OlmError::OlmError;
  ~SessionKeyError() override;
};

class SignatureError : public OlmError {
 public:
  using OlmError::OlmError;
  ~SignatureError() override;
};

class InvalidArgument : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
  ~InvalidArgument() override;
};

// Throws, by pointer to a newly allocated object, the error class that matches a libolm error
// name; "SUCCESS" throws nothing. Callers catch `std::exception*` (or everything).
void ThrowOlmError(const std::string& name);

}  // namespace olmcpp

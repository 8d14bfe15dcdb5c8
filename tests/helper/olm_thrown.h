#pragma once

#include <exception>
#include <functional>
#include <memory>

// The Olm wrapper throws its errors by pointer; this runs `action` and takes ownership of
// whatever error object it threw, or returns null when it threw nothing.
inline std::unique_ptr<std::exception> CatchOlmError(const std::function<void()>& action) {
  try {
    action();
  } catch (std::exception* error) {
    return std::unique_ptr<std::exception>(error);
  }
  return nullptr;
}

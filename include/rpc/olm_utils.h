#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace olmcpp {

using ByteArray = std::vector<uint8_t>;

// n bytes from the operating system's random source; key material depends on them.
ByteArray getRandomData(int n);

// Byte-for-byte conversions, with no encoding step.
std::string toString(const ByteArray& bytes);
ByteArray toByteArray(const std::string& text);

}  // namespace olmcpp

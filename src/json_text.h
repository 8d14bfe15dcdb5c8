#pragma once

#include <string>

namespace tavrinvpn {

// The text of a JSON string value without its quotes: quote, backslash and control characters
// escaped, everything else (UTF-8 included) kept as it is.
std::string JsonEscape(const std::string& text);

// The same framed by double quotes: a complete JSON string value.
std::string JsonQuote(const std::string& text);

}  // namespace tavrinvpn

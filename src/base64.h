#pragma once

#include <string>

namespace tavrinvpn {

// The standard alphabet of RFC 4648.
extern const char kBase64Alphabet[];

// Standard base64 with "=" fill and no line breaks.
std::string Base64Encode(const std::string& bytes);

// Decodes standard base64. Throws a std::string: "Not multiple of 4", "Error: unknown" or
// "Error: not one or two pad characters".
std::string Base64Decode(const std::string& text);

// True when Base64Decode accepts the text.
bool IsBase64Str(const std::string& text);

}  // namespace tavrinvpn

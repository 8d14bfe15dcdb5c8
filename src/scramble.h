#pragma once

#include <string>

namespace tavrinvpn {

// Exchange the first two and the last two characters (each pair keeps its order); texts shorter
// than four characters are copied unchanged. `in` holds `len` bytes, `out` at least len + 1.
void StrSimpleEncrypt(const char* in, int len, char* out);
void StrSimpleDecrypt(const char* in, int len, char* out);
// Texts longer than 255 bytes are refused with the empty text.
std::string StrSimpleEncrypt(const std::string& text);
std::string StrSimpleDecrypt(const std::string& text);

// The IPv4 address as a 32-bit number (inet_addr) plus the built-in offset, modulo 2^32.
unsigned long Ip2IntSimpleEncrypt(const char* address);
// The inverse; `out` holds at least 16 bytes.
char* Int2IpSimpleEncrypt(unsigned long number, char* out);
std::string Int2IpSimpleEncrypt(unsigned long number);

// "#"-separated enciphered byte values, ending in "#".
std::string GfcEncrypt(const std::string& text);
// Deciphers the first `len` characters of `in` into `out` with a terminating zero byte; `out`
// holds at least len / 2 + 1 bytes. A number longer than 19 characters refuses the whole text
// (empty output).
void GfcDecrypt(const char* in, char* out, const int& len);

// The text as base64; with `encipher` the payload is swapped, wrapped in random filler and
// enciphered byte by byte. A payload longer than 255 bytes is refused with the empty text.
std::string StrObscure(const std::string& text, bool encipher);
// Inverse of the enciphering StrObscure, given the GFC text (already base64-decoded); shorter
// input (under 200 characters) is only swapped. `out` holds at least 1024 bytes, and at least
// strlen(in) + 1 for short input. Input beyond the buffer limits gives the empty text.
void StrUnObscure(const char* in, char* out);

}  // namespace tavrinvpn

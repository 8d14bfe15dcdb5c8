/*
 * Encodes and decodes standard padded base64 by hand and reports bad input by throwing a
 * std::string, which IsBase64Str turns into a yes or no. Encoding packs each three bytes into 24
 * bits and emits four 6-bit letters. Decoding reverses this four letters at a time and handles "="
 * only in the last group.
 */
#include "base64.h"

#include <cstdint>

namespace tavrinvpn {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const std::string& bytes) {
  std::string out;
  // Room for the padded output: 4 bytes give (4+2)/3*4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                 (static_cast<uint8_t>(bytes[i + 1]) << 8) | static_cast<uint8_t>(bytes[i + 2]);
    out.push_back(kBase64Alphabet[(v >> 18) & 0x3f]);
    out.push_back(kBase64Alphabet[(v >> 12) & 0x3f]);
    out.push_back(kBase64Alphabet[(v >> 6) & 0x3f]);
    out.push_back(kBase64Alphabet[v & 0x3f]);
  }
  size_t rest = bytes.size() - i;
  // One leftover byte gives two letters and "=="; for "M" (0x4D) the 6-bit groups are 19 and 16,
  // so the result is "TQ==".
  if (rest == 1) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    out.push_back(kBase64Alphabet[(v >> 18) & 0x3f]);
    out.push_back(kBase64Alphabet[(v >> 12) & 0x3f]);
    out.append("==");
  } else if (rest == 2) {
    uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
    out.push_back(kBase64Alphabet[(v >> 18) & 0x3f]);
    out.push_back(kBase64Alphabet[(v >> 12) & 0x3f]);
    out.push_back(kBase64Alphabet[(v >> 6) & 0x3f]);
    out.push_back('=');
  }
  return out;
}

namespace {

int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Decode(const std::string& text) {
  // Rejected before anything else; the empty text passes here and returns below, before the pad
  // checks index size()-2.
  if (text.size() % 4 != 0) throw std::string("Not multiple of 4");
  std::string out;
  if (text.empty()) return out;
  size_t pads = 0;
  if (text[text.size() - 1] == '=') ++pads;
  if (text[text.size() - 2] == '=') ++pads;
  out.reserve(text.size() / 4 * 3 - pads);

  uint32_t acc = 0;
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Padding ends decoding. With two characters left, two letters (12 bits) were read and one
    // byte is their top 8; with one left, three letters (18 bits) give two bytes. Example: "TQ=="
    // gives acc 19*64+16 = 1232, and 1232>>4 = 77, which is 'M'.
    if (c == '=') {
      size_t remaining = text.size() - i;
      if (remaining == 2) {
        out.push_back(static_cast<char>((acc >> 4) & 0xff));
        return out;
      }
      if (remaining == 1) {
        out.push_back(static_cast<char>((acc >> 10) & 0xff));
        out.push_back(static_cast<char>((acc >> 2) & 0xff));
        return out;
      }
      throw std::string("Error: not one or two pad characters");
    }
    int v = DecodeChar(c);
    // Whitespace and line breaks also land here, so only unbroken text decodes.
    if (v < 0) throw std::string("Error: unknown");
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>((acc >> 16) & 0xff));
      out.push_back(static_cast<char>((acc >> 8) & 0xff));
      out.push_back(static_cast<char>(acc & 0xff));
      acc = 0;
      count = 0;
    }
  }
  return out;
}

bool IsBase64Str(const std::string& text) {
  try {
    // The decoded text is discarded; only whether it throws matters.
    Base64Decode(text);
    return true;
  } catch (const std::string&) {
    return false;
  }
}

}  // namespace tavrinvpn

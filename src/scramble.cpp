/*
 * Provides reversible text scrambling: an end swap of the first and last two characters, an
 * IPv4-to-number mapping with a fixed offset, and a byte-wise GFC cipher that writes decimal
 * numbers separated by "#". StrObscure chains them: it swaps the payload's ends, embeds the result
 * in random filler, enciphers it and base64-encodes it. StrUnObscure undoes the cipher and the
 * swap, reading long input as cipher text and short input as swap-only. Each GFC call builds a
 * fresh context from the same range, rounds and seed, so each byte maps to the same number on
 * every call.
 */
#include "scramble.h"

#include "base64.h"
#include "gfc_cipher.h"
#include "random_utils.h"

#include "deployment.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tavrinvpn {

namespace {

constexpr uint64_t kGfcRange = 500;
constexpr uint64_t kGfcRounds = 6;
constexpr size_t kSwapBuffer = 256;
constexpr size_t kNumberBuffer = 20;
constexpr size_t kDecipherBuffer = 65536;
constexpr size_t kPayloadBuffer = 1024;
// 100 filler characters in all: 27 before the payload and 73 after it.
constexpr size_t kFillerHead = 27;
constexpr size_t kFillerTail = 73;
// Below this length an obscured text cannot be a GFC text (100 filler bytes need 201 characters).
constexpr size_t kShortInput = 200;

// Lets gfc_destroy run on every return path.
struct GfcContextDeleter {
  void operator()(GfcContext* context) const { gfc_destroy(context); }
};
using GfcContextPtr = std::unique_ptr<GfcContext, GfcContextDeleter>;

GfcContextPtr MakeGfcContext() {
  return GfcContextPtr(gfc_init(kGfcRange, kGfcRounds, deployment::kGfcSeed));
}

// Copies up to the first zero byte within len, then swaps ends from the input: "abcdef" gives
// "efcdab". Swapping twice restores the text, so encrypt and decrypt share this function.
void SwapEnds(const char* in, int len, char* out) {
  if (len < 0) len = 0;
  size_t n = strnlen(in, static_cast<size_t>(len));
  std::memcpy(out, in, n);
  out[n] = '\0';
  if (len >= 4) {
    out[0] = in[len - 2];
    out[1] = in[len - 1];
    out[len - 2] = in[0];
    out[len - 1] = in[1];
  }
}

std::string SwapEnds(const std::string& text) {
  // 255 bytes plus the terminating zero fill the 256-byte buffer.
  if (text.size() >= kSwapBuffer) return std::string();
  char buffer[kSwapBuffer] = {};
  SwapEnds(text.c_str(), static_cast<int>(text.size()), buffer);
  return std::string(buffer);
}

// Deciphers a GFC text into `out`, which holds `capacity` bytes. Refuses (false, empty output)
// a number longer than the number buffer or output that does not fit.
bool GfcDecryptInto(const char* in, int len, char* out, size_t capacity) {
  if (capacity == 0) return false;
  out[0] = '\0';
  GfcContextPtr context = MakeGfcContext();
  // Empty input counts as success with empty output; a context that could not be built counts as
  // failure.
  if (len < 1 || !context) return len < 1;
  // What follows the last "#" is never a number, whatever its length: only the text up to it
  // is read.
  int end = len;
  while (end > 0 && in[end - 1] != '#') --end;
  // Digits collect here until a "#"; 19 digits plus the zero are the most it holds.
  char number[kNumberBuffer];
  size_t digits = 0;
  size_t written = 0;
  for (int i = 0; i < end; ++i) {
    if (in[i] != '#') {
      if (digits + 1 >= kNumberBuffer) {
        out[0] = '\0';
        return false;
      }
      number[digits++] = in[i];
      continue;
    }
    // Consecutive "#" produce no byte.
    if (digits == 0) continue;
    number[digits] = '\0';
    digits = 0;
    if (written + 1 >= capacity) {
      out[0] = '\0';
      return false;
    }
    // Base 0 lets strtoull read decimal, 0x hex or leading-zero octal; only the low 8 bits of the
    // deciphered value become the byte. For example, "#12#345#" yields two bytes.
    uint64_t value = std::strtoull(number, nullptr, 0);
    out[written++] = static_cast<char>(gfc_decrypt(context.get(), value) & 0xff);
  }
  out[written] = '\0';
  return true;
}

}  // namespace

void StrSimpleEncrypt(const char* in, int len, char* out) { SwapEnds(in, len, out); }

void StrSimpleDecrypt(const char* in, int len, char* out) { SwapEnds(in, len, out); }

std::string StrSimpleEncrypt(const std::string& text) { return SwapEnds(text); }

std::string StrSimpleDecrypt(const std::string& text) { return SwapEnds(text); }

unsigned long Ip2IntSimpleEncrypt(const char* address) {
  in_addr_t raw = inet_addr(address);
  unsigned char octets[4];
  std::memcpy(octets, &raw, sizeof(octets));
  uint32_t number = static_cast<uint32_t>(octets[0]) | (static_cast<uint32_t>(octets[1]) << 8) |
                    (static_cast<uint32_t>(octets[2]) << 16) |
                    (static_cast<uint32_t>(octets[3]) << 24);
  return static_cast<uint32_t>(number + static_cast<uint32_t>(deployment::kIpOffset));
}

char* Int2IpSimpleEncrypt(unsigned long number, char* out) {
  // Subtracting the offset modulo 2^32 undoes Ip2IntSimpleEncrypt; the lowest byte is printed
  // first.
  uint32_t m = static_cast<uint32_t>(number) - static_cast<uint32_t>(deployment::kIpOffset);
  // Formatted here rather than by inet_ntoa, whose buffer is shared by the whole process.
  std::snprintf(out, 16, "%u.%u.%u.%u", m & 0xff, (m >> 8) & 0xff, (m >> 16) & 0xff,
                (m >> 24) & 0xff);
  return out;
}

std::string Int2IpSimpleEncrypt(unsigned long number) {
  char buffer[16];
  return Int2IpSimpleEncrypt(number, buffer);
}

std::string GfcEncrypt(const std::string& text) {
  GfcContextPtr context = MakeGfcContext();
  if (!context) return std::string();
  std::string out;
  // Each byte is enciphered as an unsigned value from 0 to 255, so "ab" gives "#x#y#" with one
  // number per byte.
  for (unsigned char byte : text) {
    out.push_back('#');
    out += std::to_string(gfc_encrypt(context.get(), byte));
  }
  out.push_back('#');
  return out;
}

void GfcDecrypt(const char* in, char* out, const int& len) {
  // Every output byte needs at least one digit and one "#" of input.
  size_t capacity = len < 1 ? 1 : static_cast<size_t>(len) / 2 + 1;
  GfcDecryptInto(in, len, out, capacity);
}

std::string StrObscure(const std::string& text, bool encipher) {
  // Text already in base64 is kept as it is; without encipher, only this base64 form is returned.
  std::string s = IsBase64Str(text) ? text : Base64Encode(text);
  if (!encipher) return s;
  // The swap works on the decoded bytes, not on the base64 text.
  std::string payload = Base64Decode(s);
  if (payload.size() >= kSwapBuffer) return std::string();
  char scrambled[kSwapBuffer] = {};
  StrSimpleEncrypt(payload.c_str(), static_cast<int>(payload.size()), scrambled);
  char filler[101];
  // 100 random characters plus the zero; the first 27 go before the scrambled payload and the
  // remaining 73 after it.
  RandomStringC(filler, 100);
  std::string plain(filler, kFillerHead);
  plain += scrambled;
  plain.append(filler + kFillerHead, kFillerTail);
  return Base64Encode(GfcEncrypt(plain));
}

void StrUnObscure(const char* in, char* out) {
  size_t n = std::strlen(in);
  // Below 200 characters the text cannot hold the enciphered filler, so it is only end-swapped.
  if (n < kShortInput) {
    StrSimpleDecrypt(in, static_cast<int>(n), out);
    return;
  }
  out[0] = '\0';
  if (n > static_cast<size_t>(INT32_MAX)) return;
  std::unique_ptr<char[]> deciphered(new char[kDecipherBuffer]);
  if (!GfcDecryptInto(in, static_cast<int>(n), deciphered.get(), kDecipherBuffer)) return;
  size_t m = std::strlen(deciphered.get());
  // The first 27 and the last 73 characters are filler; the remainder is the swapped payload,
  // which the final swap restores.
  if (m <= kFillerHead + kFillerTail) return;
  size_t length = m - kFillerHead - kFillerTail;
  if (length >= kPayloadBuffer) return;
  char payload[kPayloadBuffer];
  std::memcpy(payload, deciphered.get() + kFillerHead, length);
  payload[length] = '\0';
  StrSimpleDecrypt(payload, static_cast<int>(length), out);
}

}  // namespace tavrinvpn

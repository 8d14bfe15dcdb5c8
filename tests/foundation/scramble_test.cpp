/*
 * Covers the reversible text and address scramblers. The first swaps the end pairs of a text and
 * the second adds an offset to an IPv4 address. The GFC text form writes each byte as a
 * '#'-separated number from the format-preserving cipher. StrObscure pads a text, writes it as GFC
 * text and then as base64. Each encoder is checked against its decoder, and each fixed-size buffer
 * must turn oversized input into an empty result rather than a partial one.
 */
#include "scramble.h"

#include "base64.h"
#include "gfc_cipher.h"

#include "deployment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tavrinvpn {
namespace {

constexpr unsigned long kOffset = deployment::kIpOffset;

TEST(StrSimpleEncrypt, SwapsTheEndPairs) {
  // The first two and last two characters trade places, so "abcde" gives "decab"; texts shorter
  // than four characters come back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"a", "a"},         {"abc", "abc"},
      {"abcd", "cdab"}, {"abcde", "decab"}, {"abcdefgh", "ghcdefab"}};
  for (const auto& c : cases) {
    EXPECT_EQ(StrSimpleEncrypt(c.first), c.second) << c.first;
    EXPECT_EQ(StrSimpleDecrypt(c.second), c.first) << c.first;
    EXPECT_EQ(StrSimpleDecrypt(StrSimpleEncrypt(c.first)), c.first);
  }
}

TEST(StrSimpleEncrypt, RefusesTextsBeyondItsBuffer) {
  std::string longest(255, 'x');
  longest[0] = 'a';
  // 255 characters is the largest accepted length; the swap moves the leading 'a' to index 253.
  EXPECT_EQ(StrSimpleEncrypt(longest).size(), 255u);
  EXPECT_EQ(StrSimpleEncrypt(longest)[253], 'a');
  // One more character, or a long text to decrypt, gives an empty result.
  EXPECT_EQ(StrSimpleEncrypt(std::string(256, 'x')), "");
  EXPECT_EQ(StrSimpleDecrypt(std::string(5000, 'x')), "");
}

TEST(StrSimpleEncrypt, CFormWritesNoMoreThanLenPlusOne) {
  char out[16];
  std::memset(out, '#', sizeof(out));
  StrSimpleEncrypt("abcdef", 6, out);
  EXPECT_STREQ(out, "efcdab");
  // Six characters and the terminator fill indices 0 to 6; index 7 stays untouched.
  EXPECT_EQ(out[7], '#');
}

TEST(IpScramble, AddsTheOffsetModulo2To32) {
  EXPECT_EQ(Ip2IntSimpleEncrypt("0.0.0.0"), kOffset);
  EXPECT_EQ(Ip2IntSimpleEncrypt("1.0.0.0"), kOffset + 1);
  EXPECT_EQ(Ip2IntSimpleEncrypt("0.0.0.1"), kOffset + 16777216);
  EXPECT_EQ(Ip2IntSimpleEncrypt("255.255.255.255"), kOffset - 1);
  // An address that cannot be parsed gives the same number as 255.255.255.255.
  EXPECT_EQ(Ip2IntSimpleEncrypt("not an address"), kOffset - 1);
  // 220.255.255.255 is 2^32 - 36: adding the offset wraps past 2^32.
  EXPECT_EQ(Ip2IntSimpleEncrypt("220.255.255.255"), (0xffffffdcul + kOffset) & 0xfffffffful);
  EXPECT_LT(Ip2IntSimpleEncrypt("220.255.255.255"), kOffset);
}

TEST(IpScramble, Int2IpInvertsEveryValidAddressAcrossTheWrap) {
  const char* addresses[] = {"0.0.0.0",         "127.0.0.1",       "10.20.30.40", "192.168.1.254",
                             "220.255.255.255", "255.255.255.255", "1.2.3.4"};
  for (const char* address : addresses) {
    EXPECT_EQ(Int2IpSimpleEncrypt(Ip2IntSimpleEncrypt(address)), address);
    char out[16];
    EXPECT_STREQ(Int2IpSimpleEncrypt(Ip2IntSimpleEncrypt(address), out), address);
  }
  // Below the offset, subtracting it wraps to the top of the address space.
  EXPECT_EQ(Int2IpSimpleEncrypt(0), Int2IpSimpleEncrypt(0x100000000ul));
  EXPECT_EQ(Int2IpSimpleEncrypt(kOffset - 1), "255.255.255.255");
}

std::string Decrypt(const std::string& gfc) {
  // Each byte needs at least one digit and one '#', so half the text plus one bounds the output;
  // 0x7f marks cells never written.
  std::vector<char> out(gfc.size() / 2 + 1, '\x7f');
  GfcDecrypt(gfc.c_str(), out.data(), static_cast<int>(gfc.size()));
  return std::string(out.data());
}

TEST(GfcText, EmptyTextsAndTextsWithoutNumbers) {
  EXPECT_EQ(GfcEncrypt(""), "#");
  // A lone '#' holds no number, and digits without a closing '#' or empty fields also give empty
  // text.
  EXPECT_EQ(Decrypt("#"), "");
  EXPECT_EQ(Decrypt("123"), "");
  EXPECT_EQ(Decrypt("##"), "");
  char out[1] = {'x'};
  // With length 0 only the terminator is written.
  GfcDecrypt("#1#", out, 0);
  EXPECT_EQ(out[0], '\0');
}

TEST(GfcText, HasOneNumberPerByteAndOneMoreHash) {
  std::string gfc = GfcEncrypt("abc");
  // Three bytes give three numbers framed by four hashes, with a '#' at the start and at the end.
  EXPECT_EQ(std::count(gfc.begin(), gfc.end(), '#'), 4);
  EXPECT_EQ(gfc.front(), '#');
  EXPECT_EQ(gfc.back(), '#');
  EXPECT_EQ(Decrypt(gfc), "abc");
  EXPECT_EQ(Decrypt(gfc + "123"), "abc");  // trailing digits without "#" are ignored
}

TEST(GfcText, EveryByteValueRoundTripsAtItsPosition) {
  std::string all;
  // All 256 byte values, NUL included, must come back in order with a terminator after the last
  // one.
  for (int i = 255; i >= 0; --i) all.push_back(static_cast<char>(i));
  std::string gfc = GfcEncrypt(all);
  std::vector<char> out(gfc.size() / 2 + 1, '\x7f');
  GfcDecrypt(gfc.c_str(), out.data(), static_cast<int>(gfc.size()));
  EXPECT_EQ(std::string(out.data(), 256), all);
  EXPECT_EQ(out[256], '\0');
  // Byte 0 comes first here, so read as text the output is empty.
  std::string zero_first = GfcEncrypt(std::string("\0ab", 3));
  EXPECT_EQ(Decrypt(zero_first), "");
}

TEST(GfcText, NumbersAreReadWithStrtoullBaseRules) {
  GfcContext* c = gfc_init(500, 6, deployment::kGfcSeed);
  uint64_t e = gfc_encrypt(c, 'A');
  gfc_destroy(c);
  char hex[32];
  // Encrypts 'A' directly and writes its number in hex and in octal; both parse back, so numbers
  // follow strtoull base-0 prefixes.
  std::snprintf(hex, sizeof(hex), "#0x%llx#", static_cast<unsigned long long>(e));
  char oct[32];
  std::snprintf(oct, sizeof(oct), "#0%llo#", static_cast<unsigned long long>(e));
  EXPECT_EQ(Decrypt(hex), "A");
  EXPECT_EQ(Decrypt(oct), "A");
}

TEST(GfcText, RefusesNumbersLongerThanItsBuffer) {
  std::string gfc = GfcEncrypt("xy");
  // 19 characters still fit: leading zeros make it octal, value 1.
  EXPECT_EQ(Decrypt("#0000000000000000001#").size(), 1u);
  std::string too_long = "#00000000000000000001#";  // 20 characters
  // A 20-character number anywhere before the last '#' empties the whole output, not only its own
  // byte.
  EXPECT_EQ(Decrypt(gfc + too_long.substr(1)), "");
  EXPECT_EQ(Decrypt(too_long + gfc.substr(1)), "");
  // 5000 digits without any '#' also give empty text.
  EXPECT_EQ(Decrypt(std::string(5000, '7')), "");
}

TEST(GfcText, IgnoresWhatFollowsTheLastHashWhateverItsLength) {
  const std::string gfc = GfcEncrypt("xy");
  const std::string tails[] = {std::string(19, '7'), std::string(20, '7'), std::string(5000, '1'),
                               "0x" + std::string(64, 'f'), std::string(300, 'z')};
  for (const std::string& tail : tails) {
    // Nothing after the final '#' is read, so tails of any length or content still leave "xy".
    EXPECT_EQ(Decrypt(gfc + tail), "xy") << tail.size();
  }
}

std::string UnObscure(const std::string& in) {
  // The output buffer is at least 1024 bytes plus slack, and 0x7f marks what StrUnObscure never
  // wrote.
  std::vector<char> out(std::max<size_t>(1024, in.size() + 1) + 16, '\x7f');
  StrUnObscure(in.c_str(), out.data());
  return std::string(out.data());
}

TEST(StrObscure, RoundTripsThroughStrUnObscure) {
  const std::string texts[] = {"hello world",        "user@example.org", "abc", "x", "",
                               std::string(255, 'q')};
  for (const std::string& text : texts) {
    std::string obscured = StrObscure(text, true);
    ASSERT_TRUE(IsBase64Str(obscured));
    std::string gfc = Base64Decode(obscured);
    // Even an empty or one-character text yields at least 201 characters of GFC text, enough for
    // StrUnObscure to read it as such.
    EXPECT_GE(gfc.size(), 201u);
    EXPECT_EQ(UnObscure(gfc), text) << text;
  }
  // A text that is already base64 is taken as the encoding of its payload.
  EXPECT_EQ(UnObscure(Base64Decode(StrObscure("aGVsbG8=", true))), "hello");
}

TEST(StrObscure, WithoutEncipheringReturnsTheBase64Text) {
  EXPECT_EQ(StrObscure("hello", false), "aGVsbG8=");
  EXPECT_EQ(StrObscure("aGVsbG8=", false), "aGVsbG8=");
}

TEST(StrObscure, RefusesPayloadsBeyondItsBuffer) {
  // 256 bytes is one past the payload limit; the base64 of 300 bytes is refused because its
  // 300-byte payload is over the limit too.
  EXPECT_EQ(StrObscure(std::string(256, '!'), true), "");
  EXPECT_NE(StrObscure(std::string(255, '!'), true), "");
  EXPECT_EQ(StrObscure(Base64Encode(std::string(300, 'q')), true), "");
}

TEST(StrUnObscure, ShortInputIsOnlySwapped) {
  std::string shortest_gfc_like(199, '1');
  shortest_gfc_like[0] = '#';
  shortest_gfc_like[1] = '2';
  std::string expected = shortest_gfc_like;
  // Below 200 characters StrUnObscure only swaps the end pairs: positions 0 and 1 trade with 197
  // and 198.
  std::swap(expected[0], expected[197]);
  std::swap(expected[1], expected[198]);
  EXPECT_EQ(UnObscure(shortest_gfc_like), expected);
  EXPECT_EQ(UnObscure("abcd"), "cdab");
  // From 200 characters on the text is read as GFC text.
  EXPECT_EQ(UnObscure(std::string(200, '1')), "");
}

TEST(StrUnObscure, PlainTextOfExactly100CharactersGivesEmptyPayload) {
  // Decoding drops 27 leading and 73 trailing characters, so 100 characters of padding alone leave
  // nothing, and the "ab" between them is the payload.
  EXPECT_EQ(UnObscure(GfcEncrypt(std::string(100, 'f'))), "");
  EXPECT_EQ(UnObscure(GfcEncrypt(std::string(27, 'f') + "ab" + std::string(73, 'f'))), "ab");
}

TEST(StrUnObscure, RefusesPayloadsAndTextsBeyondItsBuffers) {
  std::string fits = std::string(1023, 'p');
  fits[0] = 'A';
  std::string plain = std::string(27, 'f') + fits + std::string(73, 'f');
  std::string result = UnObscure(GfcEncrypt(plain));
  EXPECT_EQ(result.size(), 1023u);
  // The payload is end-swapped as well, so the 'A' at index 0 of 1023 characters ends up at index
  // 1021.
  EXPECT_EQ(result[1021], 'A');

  std::string gfc =
      GfcEncrypt(std::string(27, 'f') + std::string(1024, 'p') + std::string(73, 'f'));
  std::vector<char> out(1024, '\x7f');
  // A 1024-character payload is one too many: only a terminator is written at index 0, and index 1
  // keeps its 0x7f.
  StrUnObscure(gfc.c_str(), out.data());
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], '\x7f');

  std::string huge;
  for (int i = 0; i < 65536; ++i) huge += "#1";
  huge += "#";
  // 65536 numbers exceed the text buffer and give empty output.
  EXPECT_EQ(UnObscure(huge), "");
}

}  // namespace
}  // namespace tavrinvpn

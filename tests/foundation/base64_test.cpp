#include "base64.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrinvpn {
namespace {

std::string DecodeError(const std::string& text) {
  try {
    Base64Decode(text);
  } catch (const std::string& error) {
    return error;
  }
  return "no error";
}

TEST(Base64, EncodesRfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {"\xfb\xff", "+/8="}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.first), c.second);
    EXPECT_EQ(Base64Decode(c.second), c.first);
  }
}

TEST(Base64, EveryByteStringRoundTripsZeroBytesIncluded) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (size_t len = 0; len <= all.size(); len += 37) {
    std::string bytes = all.substr(0, len) + std::string("\0\0", 2);
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
  }
  EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

TEST(Base64, RefusesMalformedTextWithItsErrorText) {
  EXPECT_EQ(DecodeError("abc"), "Not multiple of 4");
  EXPECT_EQ(DecodeError("ab c"), "Error: unknown");
  EXPECT_EQ(DecodeError("Zg==\n"), "Not multiple of 4");
  EXPECT_EQ(DecodeError("Zg==Zm9v"), "Error: not one or two pad characters");
  EXPECT_EQ(DecodeError("Z==="), "Error: not one or two pad characters");
}

TEST(Base64, IsBase64StrFollowsTheDecoder) {
  EXPECT_TRUE(IsBase64Str(""));
  EXPECT_TRUE(IsBase64Str("Zm9vYg=="));
  EXPECT_FALSE(IsBase64Str("Zm9vYg="));
  EXPECT_FALSE(IsBase64Str("Zm9v Yg=="));
  EXPECT_FALSE(IsBase64Str("hello!!!"));
}

}  // namespace
}  // namespace tavrinvpn

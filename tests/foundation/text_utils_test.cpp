/*
 * Checks the string helpers used for version comparison, fixed-length padding, replacement,
 * trimming and masking of addresses and error texts.
 */
#include "text_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrinvpn {
namespace {

TEST(CompareVersion, ComparesNumbersPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Parts split on '.' and '-' compare as numbers, a missing part counts as 0 and leading zeros do
  // not count, so "1.8" equals "1.8.0-0" and "01.08" equals "1.8".
  const Case cases[] = {
      {"1.8.0-29", "1.8.0-29", 0},
      {"1.8.0-29", "1.0.0-8", 1},
      {"1.0.0-8", "1.8.0-29", -1},
      {"1.10.0", "1.9.9", 1},
      {"1.8.0-29", "1.8.0-3", 1},
      {"1.8.0-3", "1.8.0-29", -1},
      {"1.8", "1.8.0", 0},
      {"1.8.0", "1.8.0-0", 0},
      {"1.8.1", "1.8", 1},
      {"01.08", "1.8", 0},
      {"", "0", 0},
      {"2", "1.99.99-99", 1},
      // Far beyond any integer type: compared as digit strings.
      {"1.123456789012345678901234567890", "1.123456789012345678901234567889", 1},
      {"99999999999999999999", "100000000000000000000", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(MakeFixLenStr, PadsWithZerosOnlyWhenShorter) {
  // Padding appends zeros on the right, and longer texts are never cut.
  EXPECT_EQ(MakeFixLenStr("123", 7), "1230000");
  EXPECT_EQ(MakeFixLenStr("1234567", 7), "1234567");
  EXPECT_EQ(MakeFixLenStr("123456789", 7), "123456789");
  EXPECT_EQ(MakeFixLenStr("", 3), "000");
}

TEST(StringReplace, ReplacesEveryOccurrenceWithoutRescanningTheReplacement) {
  EXPECT_EQ(StringReplace("1.8.0-29", ".", ""), "180-29");
  // Each "a" becomes "aa" once, giving six, because the scan resumes after the inserted text.
  EXPECT_EQ(StringReplace("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(StringReplace("abcabc", "bc", "X"), "aXaX");
  // An empty pattern changes nothing instead of looping.
  EXPECT_EQ(StringReplace("abc", "", "X"), "abc");
}

TEST(StringTrim, TrimsWhiteSpaceAndStopsAtZeroByte) {
  EXPECT_EQ(StringTrim("  a b \t\n"), "a b");
  EXPECT_EQ(StringTrim(std::string(" ab \0cd ", 8)), "ab");
  EXPECT_EQ(StringTrim(std::string("\0abc", 4)), "");
  // A byte that is not valid UTF-8 comes back as the replacement character U+FFFD.
  EXPECT_EQ(StringTrim("\xff"), "\xef\xbf\xbd");
}

TEST(StrContains, IsFalseForEmptyTexts) {
  EXPECT_FALSE(StrContains("", "a"));
  EXPECT_FALSE(StrContains("abc", ""));
  EXPECT_TRUE(StrContains("abc", "bc"));
  EXPECT_FALSE(StrContains("abc", "cb"));
}

TEST(MaskIpInStr, MasksEveryCopyOfTheFirstAddressOnly) {
  EXPECT_EQ(MaskIpInStr(""), "");
  EXPECT_EQ(MaskIpInStr("no address"), "no address");
  // Only the first address found is masked, wherever it repeats; other addresses stay.
  EXPECT_EQ(MaskIpInStr("at 10.0.0.1 and again 10.0.0.1"), "at [ip] and again [ip]");
  EXPECT_EQ(MaskIpInStr("from 10.0.0.1 to 192.168.1.20"), "from [ip] to 192.168.1.20");
  // A port after the address is kept.
  EXPECT_EQ(MaskIpInStr("host 255.255.255.255:80"), "host [ip]:80");
}

TEST(MaskErrorMsg, MasksAnyTextWithARevealingSubstring) {
  const char* masked[] = {"Host not found", "HOST NOT FOUND", "example.com",  "a network",
                          "skipped",        "IP blocked",     "rapid failure"};
  for (const char* text : masked) {
    // Matching ignores case, as the two spellings of "host not found" show.
    EXPECT_EQ(MaskErrorMsg(text), "Network address not found") << text;
  }
  EXPECT_EQ(MaskErrorMsg("Connection refused"), "Connection refused");
  // Empty text stays empty.
  EXPECT_EQ(MaskErrorMsg(""), "");
}

}  // namespace
}  // namespace tavrinvpn

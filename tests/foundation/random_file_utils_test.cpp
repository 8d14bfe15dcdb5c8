/*
 * Checks the random string makers and the small file helpers. RandomStringC reseeds from the
 * clock's second, so two calls within one second agree. RandomAlphaNumericString draws from one
 * generator shared across calls. The file helpers read a missing file as empty and report a failed
 * write.
 */
#include "file_utils.h"
#include "random_utils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <set>
#include <string>

namespace tavrinvpn {
namespace {

bool IsFrom(const std::string& text, const std::string& alphabet) {
  return text.find_first_not_of(alphabet) == std::string::npos;
}

TEST(RandomStringC, WritesNCharactersAndATerminator) {
  char out[102];
  // Filling the buffer with X shows that nothing past the terminator at index 100 is written.
  std::memset(out, 'X', sizeof(out));
  RandomStringC(out, 100);
  EXPECT_EQ(out[100], '\0');
  EXPECT_EQ(out[101], 'X');
  EXPECT_EQ(std::strlen(out), 100u);
  EXPECT_TRUE(IsFrom(out, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
}

TEST(RandomStringC, RepeatsWithinTheSameSecond) {
  // The generator is reseeded from the clock's second; retry when a second boundary falls
  // between the calls.
  for (int attempt = 0; attempt < 5; ++attempt) {
    time_t before = time(nullptr);
    char a[21];
    char b[21];
    RandomStringC(a, 20);
    RandomStringC(b, 20);
    // If the second changed between the calls, the seeds may differ, so the attempt proves nothing
    // and is retried.
    if (time(nullptr) != before) continue;
    EXPECT_STREQ(a, b);
    return;
  }
  FAIL() << "clock kept changing second";
}

TEST(RandomAlphaNumericString, DrawsFromTheSharedGenerator) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string s = RandomAlphaNumericString(16);
    EXPECT_EQ(s.size(), 16u);
    EXPECT_TRUE(IsFrom(s, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    seen.insert(s);
  }
  // All twenty draws of 16 characters must differ, which reseeding from the same second would not
  // give.
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(RandomAlphaNumericString(0), "");
}

TEST(FileUtils, BinaryFilesRoundTripAndMissingFilesReadEmpty) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("data.bin").toStdString();
  // NUL, CR LF and 0xff bytes must survive unchanged, so no text-mode translation may occur.
  const std::string bytes("a\0b\r\n\xff", 6);
  EXPECT_TRUE(WriteFileBinary(path, bytes));
  EXPECT_EQ(ReadFileBinary(path), bytes);
  RemoveFile(path);
  EXPECT_EQ(ReadFileBinary(path), "");
  // Writing into a directory that does not exist must report failure.
  EXPECT_FALSE(WriteFileBinary(dir.filePath("missing/data.bin").toStdString(), bytes));
}

TEST(FileUtils, TimestampOfUnparsableTextIsAllOnes) {
  // Text that cannot be parsed gives all ones, which callers can tell apart from a real time.
  EXPECT_EQ(GetTimestamp("not a time"), 0xffffffffu);
  unsigned int t = GetTimestamp("2021-11-30 18:00:00");
  // Local time: within a day of the UTC moment.
  EXPECT_NEAR(static_cast<double>(t), 1638295200.0, 86400.0);
}

}  // namespace
}  // namespace tavrinvpn

/*
 * Checks the two shell runners: DoShell returns trimmed standard output and drops standard error,
 * while DoShellPopen returns raw output capped at 500 reads.
 */
#include "shell.h"

#include "qt_app.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrinvpn {
namespace {

TEST(DoShell, ReturnsTrimmedStandardOutputOnly) {
  EnsureQtApp();
  EXPECT_EQ(DoShell("printf '  hello world \\n\\n'; echo oops >&2"), "hello world");
  EXPECT_EQ(DoShell("true"), "");
  EXPECT_EQ(DoShell("printf 'a b' | tr ' ' '-'"), "a-b");
  // Output ends at the first NUL byte.
  EXPECT_EQ(DoShell("printf 'ab\\0cd'"), "ab");
}

TEST(DoShellPopen, ReturnsAtMost500ReadsUntrimmed) {
  EXPECT_EQ(DoShellPopen("printf ' x \\n'"), " x \n");
  std::string many = DoShellPopen("seq 1 1000");
  std::string expected;
  for (int i = 1; i <= 500; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(many, expected);
  EXPECT_EQ(DoShellPopen("true"), "");
}

}  // namespace
}  // namespace tavrinvpn

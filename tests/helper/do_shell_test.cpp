#include "do_shell.h"

#include <gtest/gtest.h>

TEST(DoShell, ReturnsTheCommandOutput) {
  EXPECT_EQ(httplib::DoShell("printf 'one\\ntwo\\n'"), "one\ntwo\n");
  EXPECT_EQ(httplib::DoShell("true"), "");
  EXPECT_EQ(httplib::DoShell("exit 3"), "");
}

TEST(DoShell, CutsLongOutputAfter500Reads) {
  // One line of 100,000 characters: each read takes 127 of them.
  std::string out = httplib::DoShell("head -c 100000 /dev/zero | tr '\\0' 'a'");
  EXPECT_EQ(out.size(), 500u * 127u);
  EXPECT_EQ(out.find_first_not_of('a'), std::string::npos);
  // Short lines: one read per line.
  std::string lines = httplib::DoShell("seq 1 1000");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 500);
}

/*
 * Tests of the lines that carry core arguments: MakeObfsArguments and MakeTunnelArguments turn a
 * profile into an argument list, and MakeCountedLine writes that list as its item count followed
 * by each item, all joined by tabs. The expected strings fix the exact order of options for each
 * route.
 */
#include "core_stdin_line.h"

#include <gtest/gtest.h>

namespace tavrinvpn {
namespace {

ProxyProfile SsProfile() {
  ProxyProfile p;
  p.ip = "203.0.113.9";
  p.ps_port = 18331;
  p.socks_port = 12377;
  p.encryption = "chacha20-ietf";
  p.obfs_port = 12378;
  p.obfs = "http";
  p.obfs_host = "cdn.example";
  return p;
}

TEST(CoreStdinLine, ObfuscatorLineHasThirteenItemsInFixedOrder) {
  // Thirteen items: the program name, then six option and value pairs, with -b always loopback and
  // -l taking obfs_port while -p takes ps_port.
  EXPECT_EQ(MakeCountedLine(MakeObfsArguments(SsProfile())),
            "13\tTavrinVPNObfuscator\t-s\t203.0.113.9\t-p\t18331\t-b\t127.0.0.1\t-l\t12378"
            "\t--obfs\thttp\t--obfs-host\tcdn.example");
}

TEST(CoreStdinLine, EmptyObfuscationSettingsStillGiveBothOptions) {
  ProxyProfile p = SsProfile();
  p.obfs.clear();
  p.obfs_host.clear();
  const std::string line = MakeCountedLine(MakeObfsArguments(p));
  EXPECT_EQ(line.substr(0, 3), "13\t");
  // The last 26 characters are "12378", a tab, "--obfs", two tabs, "--obfs-host" and a tab: empty
  // values stay as empty items, so the count stays 13.
  EXPECT_EQ(line.substr(line.size() - 26), "12378\t--obfs\t\t--obfs-host\t");
}

struct TunnelCase {
  const char* name;
  bool obfuscator;
  const char* btAcl;
  std::string expected;
};

TEST(CoreStdinLine, TunnelLineForEachRouteAndRuleList) {
  // Eight items common to every route; the route adds four more, and the rule list two.
  const std::string head = "\tTavrinVPNTunnel\t--ke\t#12#34#\t-l\t12377\t-m\tchacha20-ietf\t-u";
  const TunnelCase cases[] = {
      {"through obfuscator", true, "", "12" + head + "\t-s\t127.0.0.1\t-p\t12378"},
      {"direct", false, "", "12" + head + "\t--se\t4242\t-p\t18331"},
      {"through obfuscator with rules", true, "/A B/bt.acl",
       "14" + head + "\t--bt\t\"/A B/bt.acl\"\t-s\t127.0.0.1\t-p\t12378"},
      {"direct with rules", false, "/r/bt.acl",
       "14" + head + "\t--bt\t\"/r/bt.acl\"\t--se\t4242\t-p\t18331"},
  };
  for (const auto& c : cases) {
    ProxyProfile p = SsProfile();
    p.obfs_exe_path = c.obfuscator ? "/app/TavrinVPNConfusion" : "";
    p.bt_acl_path = c.btAcl;
    // The quoted path is passed even when empty, yet only a non-empty bt_acl_path adds "--bt" with
    // it.
    const std::string quoted = std::string("\"") + c.btAcl + "\"";
    EXPECT_EQ(MakeCountedLine(MakeTunnelArguments(p, "#12#34#", 4242, quoted)), c.expected)
        << c.name;
  }
}

TEST(CoreStdinLine, CountedLineHasNoTrailingTabOrLineEnd) {
  // No tab after the last item, and an empty list gives only the count.
  EXPECT_EQ(MakeCountedLine({"a", "b"}), "2\ta\tb");
  EXPECT_EQ(MakeCountedLine({}), "0");
}

}  // namespace
}  // namespace tavrinvpn

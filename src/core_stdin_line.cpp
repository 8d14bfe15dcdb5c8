#include "core_stdin_line.h"

namespace tavrinvpn {

std::vector<std::string> MakeObfsArguments(const ProxyProfile& profile) {
  return {"TavrinVPNObfuscator",
          "-s",
          profile.ip,
          "-p",
          std::to_string(profile.ps_port),
          "-b",
          "127.0.0.1",
          "-l",
          std::to_string(profile.obfs_port),
          "--obfs",
          profile.obfs,
          "--obfs-host",
          profile.obfs_host};
}

std::vector<std::string> MakeTunnelArguments(const ProxyProfile& profile,
                                             const std::string& keyText,
                                             unsigned long scrambledServer,
                                             const std::string& quotedBtAclPath) {
  std::vector<std::string> args{
      "TavrinVPNTunnel",  "--ke", keyText, "-l", std::to_string(profile.socks_port), "-m",
      profile.encryption, "-u"};
  // The rule-list pair is added only when a path is set, which takes the count from 12 to 14.
  if (!profile.bt_acl_path.empty()) {
    args.push_back("--bt");
    args.push_back(quotedBtAclPath);
  }
  if (!profile.obfs_exe_path.empty()) {
    // Through the local obfuscation core.
    args.insert(args.end(), {"-s", "127.0.0.1", "-p", std::to_string(profile.obfs_port)});
  } else {
    args.insert(args.end(),
                {"--se", std::to_string(scrambledServer), "-p", std::to_string(profile.ps_port)});
  }
  return args;
}

std::string MakeCountedLine(const std::vector<std::string>& items) {
  // For {"a", "b"} this gives "2\ta\tb". Items are not escaped, so the reader splits on every tab.
  std::string line = std::to_string(items.size());
  for (const auto& item : items) line += "\t" + item;
  return line;
}

}  // namespace tavrinvpn

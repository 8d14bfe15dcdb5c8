#pragma once

#include "config_base.h"
#include "config_file.h"

#include <memory>
#include <string>

namespace tavrinvpn {

class OsUtil;

// Process-wide configuration: the compiled-in settings and the settings file.
class Config {
 public:
  Config() = delete;

  // Opens the settings file, builds both TLS configurations, installs `base` and checks the
  // rule files in the bundle; on failure `err` holds the reason.
  static bool Init(std::string& err, ConfigBase base);

  // A fresh platform layer for the current settings.
  static std::shared_ptr<OsUtil> GetOsUtil();

  static ConfigBase config_base_;
  static std::shared_ptr<ConfigFile> config_file_;
};

}  // namespace tavrinvpn

#include "config.h"

#include <QFile>
#include <QString>

namespace tavrinvpn {

ConfigBase Config::config_base_;
std::shared_ptr<ConfigFile> Config::config_file_;

bool Config::Init(std::string& err, ConfigBase base) {
  // The settings key is chosen by the flag of the configuration in place on entry, so a live
  // build keeps reading the files that it has always written.
  const std::string name = std::string("encrypt.key.") + (config_base_.is_test ? "test" : "live");
  auto key = config_base_.security_map.find(name);
  config_file_ = std::make_shared<ConfigFile>(key == config_base_.security_map.end() ? std::string()
                                                                                     : key->second);
  if (!config_file_->Init(err)) return false;
  if (!base.InitSsl(err)) return false;
  config_base_ = base;

  const QString resources = QString::fromUtf8(config_base_.exe_path.c_str()) + "/../Resources/";
  if (!QFile::exists(resources + "bt.acl")) {
    err = "No BT ACL";
    return false;
  }
  if (!QFile::exists(resources + "gfwlist.acl")) {
    err = "No Gfwlist ACL";
    return false;
  }
  return true;
}

}  // namespace tavrinvpn

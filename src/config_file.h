#pragma once

#include "proxy_mode.h"

#include <QJsonDocument>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <initializer_list>
#include <string>
#include <utility>

namespace tavrinvpn {

// The per-user settings: one line of Base64(DES-ECB(key, compact JSON)) in the home folder,
// held in memory and rewritten whole after every change.
class ConfigFile {
 public:
  explicit ConfigFile(std::string key);

  static QString GetConfigPath();

  bool Init(std::string& err);
  bool IsFileCanReadWrite(bool whenMissing);
  bool Save();
  void Save(QTextStream& out);

  std::string GetStr(const std::string& key);

  std::string GetUsername();
  std::string GetPassword();
  QStringList GetNodeServers();
  QStringList GetWebServers();
  std::string GetCountryCode();
  std::string GetMobileAppURL();
  ProxyMode GetProxyMode();
  std::string GetVersion();

  bool SaveUsernamePassword(const std::string& username, const std::string& password);
  bool SaveNodeServers(const QStringList& servers);
  bool SaveWebServers(const QStringList& servers);
  bool SaveCountryCode(const std::string& code);
  bool SaveMobileAppURL(const std::string& url);
  bool SaveProxyMode(ProxyMode mode);
  bool SaveVersion(const std::string& version);

 private:
  bool SaveValues(std::initializer_list<std::pair<const char*, QString>> values);

  std::string key_;
  QReadWriteLock lock_;
  QString path_;
  QJsonDocument doc_;
  std::string default_country_code_;
};

// The file's line for `text`: DES-ECB with the first eight key bytes, zero fill, base64.
std::string StringEncrypt(const std::string& text, const std::string& key);
// The inverse, cut at the first zero byte and trimmed; throws Base64Decode's text on bad input.
std::string StringDecrypt(const std::string& text, const std::string& key);

}  // namespace tavrinvpn

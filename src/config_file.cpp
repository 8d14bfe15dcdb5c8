/*
 * Keeps per-user settings in one line in the home folder: compact JSON, DES-ECB enciphered with
 * the first eight key bytes, then base64. Init deciphers that line into doc_ and falls back to an
 * empty object. Getters read fields under the shared lock. Each Save* call merges string fields
 * into doc_ under the write lock and rewrites the whole file. IsFileCanReadWrite probes the path
 * by renaming it away and back before each read or write.
 */
#include "config_file.h"

#include "base64.h"
#include "json_fields.h"
#include "text_utils.h"

#include "deployment.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QJsonParseError>
#include <QReadLocker>
#include <QSaveFile>
#include <QWriteLocker>
#include <QtDebug>

#include <openssl/des.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tavrinvpn {

namespace {

// DES block size in bytes; inputs are padded up to a multiple of it.
constexpr size_t kBlock = 8;

// Keys shorter than eight bytes are zero-filled and longer ones are cut at eight, so only the
// first eight bytes matter; the unchecked setter accepts any bytes as a key.
void MakeSchedule(const std::string& key, DES_key_schedule& schedule) {
  DES_cblock block = {0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(block, key.data(), std::min(kBlock, key.size()));
  DES_set_key_unchecked(&block, &schedule);
}

// Each 8-byte block is enciphered on its own. A partial last block is zero-padded, so a 13-byte
// input yields 16 bytes, and deciphering returns those trailing zeros for the caller to strip.
std::string DesEcb(const std::string& input, const std::string& key, int direction) {
  DES_key_schedule schedule;
  MakeSchedule(key, schedule);
  std::string output;
  output.reserve((input.size() + kBlock - 1) / kBlock * kBlock);
  for (size_t pos = 0; pos < input.size(); pos += kBlock) {
    DES_cblock in = {0, 0, 0, 0, 0, 0, 0, 0};
    DES_cblock out;
    std::memcpy(in, input.data() + pos, std::min(kBlock, input.size() - pos));
    DES_ecb_encrypt(&in, &out, &schedule, direction);
    output.append(reinterpret_cast<const char*>(out), kBlock);
  }
  return output;
}

// Leading white space, an optional sign and decimal digits, as std::stoi reads them; anything
// else, or a value outside int, is not a mode number.
bool ParseLeadingInt(const std::string& text, int& value) {
  const char* begin = text.c_str();
  while (*begin != '\0' && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  const char* digits = begin;
  // A lone sign or a sign followed by a space fails the digit check, for example "-" or "+ 3".
  if (*digits == '+' || *digits == '-') ++digits;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
  errno = 0;
  // strtol starts at `begin`, after the white space, so it reads the sign too; "  -7x" gives -7
  // and the tail is ignored.
  long parsed = std::strtol(begin, nullptr, 10);
  // Where long is 64 bits, a value such as 3000000000 passes strtol but fails the int bounds.
  if (errno == ERANGE || parsed < std::numeric_limits<int>::min() ||
      parsed > std::numeric_limits<int>::max()) {
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

// Goes through c_str, so the text stops at its first zero byte.
QString ToQString(const std::string& text) { return QString::fromUtf8(text.c_str()); }

}  // namespace

std::string StringEncrypt(const std::string& text, const std::string& key) {
  return Base64Encode(DesEcb(text, key, DES_ENCRYPT));
}

std::string StringDecrypt(const std::string& text, const std::string& key) {
  // Base64Decode runs first, so bad base64 throws before any deciphering.
  std::string plain = DesEcb(Base64Decode(text), key, DES_DECRYPT);
  return StringTrim(plain);
}

// The lock is non-recursive, so a method holding it must not call another method that takes it.
ConfigFile::ConfigFile(std::string key)
    : key_(std::move(key)),
      lock_(QReadWriteLock::NonRecursive),
      path_(GetConfigPath()),
      default_country_code_("QZ") {}

// The path is taken once at construction; a later change of home folder does not affect an
// existing object.
QString ConfigFile::GetConfigPath() { return QDir::homePath() + "/tavrin-vpn.dat"; }

// Succeeds when the file can be renamed to "<path>.lock" and back. With neither file present,
// returns `whenMissing` without touching the disk.
bool ConfigFile::IsFileCanReadWrite(bool whenMissing) {
  const QByteArray path = QFile::encodeName(path_);
  const QByteArray lock = QFile::encodeName(path_ + ".lock");
  if (!QFile::exists(path_)) {
    // A test interrupted between its two renames leaves the settings under the lock name;
    // bring them back instead of treating them as lost.
    if (!QFile::exists(path_ + ".lock")) return whenMissing;
    if (std::rename(lock.constData(), path.constData()) != 0) return false;
  }
  // rename() replaces a stale lock file, so a leftover never blocks the test.
  if (std::rename(path.constData(), lock.constData()) != 0) return false;
  // If this second rename fails, the settings stay under the lock name until a later call moves
  // them back.
  return std::rename(lock.constData(), path.constData()) == 0;
}

bool ConfigFile::Init(std::string& err) {
  // An empty object is the starting point, so a missing, unreadable or empty file gives empty
  // settings.
  std::string text = "{}";
  try {
    // Passing false makes a missing file skip the read.
    if (IsFileCanReadWrite(false)) {
      QFile file(path_);
      if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qInfo() << "[ERROR] Cannot open file:" << path_;
      } else {
        QTextStream in(&file);
        // Only the first line is read, matching the single line Save writes.
        std::string line = in.readLine().toUtf8().toStdString();
        file.close();
        if (!line.empty()) text = StringDecrypt(line, key_);
      }
    }
  } catch (...) {
    // Reached when StringDecrypt throws on bad input; text is still "{}".
    qInfo() << "[ERROR] Unknown error when init config file";
  }

  QJsonParseError error;
  doc_ = QJsonDocument::fromJson(QByteArray(text.c_str()), &error);
  // A top-level array or scalar is rejected too, since the getters need an object.
  if (error.error != QJsonParseError::NoError || !doc_.isObject()) {
    qInfo() << "[ERROR] Cannot init doc:" << text.c_str();
    doc_ = QJsonDocument::fromJson("{}", &error);
    if (error.error != QJsonParseError::NoError) {
      qInfo() << "[ERROR] Cannot init empty doc";
      return false;
    }
  }
  err.clear();
  return true;
}

bool ConfigFile::Save() {
  // Passing true lets a save create the file when none exists yet.
  if (!IsFileCanReadWrite(true)) return false;
  // Written beside the file and moved into place, so a failed write never leaves a truncated
  // settings file behind.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) {
    qInfo() << "[ERROR] Cannot open file:" << path_;
    return false;
  }
  try {
    QTextStream out(&file);
    Save(out);
    out.flush();
    // The temporary file replaces the settings only after the stream reported no error.
    if (out.status() == QTextStream::Ok && file.commit()) return true;
  } catch (...) {
  }
  qInfo() << "[ERROR] Failed to save config file";
  return false;
}

void ConfigFile::Save(QTextStream& out) {
  QByteArray json = doc_.toJson(QJsonDocument::Compact);
  out << QString::fromStdString(
      StringEncrypt(std::string(json.constData(), static_cast<size_t>(json.size())), key_));
}

// A missing or non-string field reads as the empty string.
std::string ConfigFile::GetStr(const std::string& key) {
  QReadLocker locker(&lock_);
  return GetStrFromQJsonObject(doc_.object(), key, "");
}

std::string ConfigFile::GetUsername() { return GetStr("username"); }

std::string ConfigFile::GetPassword() { return GetStr("password"); }

QStringList ConfigFile::GetNodeServers() {
  // Empty items are dropped, so "a,,b" gives two servers and an empty field gives an empty list.
  return ToQString(GetStr("node_servers")).split(",", Qt::SkipEmptyParts, Qt::CaseSensitive);
}

QStringList ConfigFile::GetWebServers() {
  return ToQString(GetStr("web_servers")).split(",", Qt::SkipEmptyParts, Qt::CaseSensitive);
}

std::string ConfigFile::GetCountryCode() {
  std::string code = GetStr("country_code");
  // Only an empty field falls back. A field of spaces trims to the empty string, and that empty
  // string is returned.
  return code.empty() ? "QZ" : StringTrim(code);
}

std::string ConfigFile::GetMobileAppURL() {
  std::string url = GetStr("mobile_app_url");
  return url.empty() ? deployment::kProductWebHost : StringTrim(url);
}

ProxyMode ConfigFile::GetProxyMode() {
  std::string text = GetStr("proxy_mode");
  // Anything that does not parse as an int, a missing field included, gives Global.
  int value = kProxyModeGlobal;
  if (!ParseLeadingInt(text, value)) return kProxyModeGlobal;
  // Checked before the cast: a number outside the enumerators is no mode at all.
  switch (value) {
    case kProxyModeAuto:
      return kProxyModeAuto;
    case kProxyModeTun:
      return kProxyModeTun;
    default:
      return kProxyModeGlobal;
  }
}

std::string ConfigFile::GetVersion() { return GetStr("version"); }

bool ConfigFile::SaveValues(std::initializer_list<std::pair<const char*, QString>> values) {
  QWriteLocker locker(&lock_);
  // Works on a copy of the object and swaps the document in. Every value is stored as a string, so
  // the getters use the string reader.
  QJsonObject obj = doc_.object();
  for (const auto& value : values) obj.insert(value.first, value.second);
  doc_ = QJsonDocument(obj);
  // Save runs while the write lock is held, so readers wait for the disk write. After a failed
  // save the new values stay in memory.
  return Save();
}

bool ConfigFile::SaveUsernamePassword(const std::string& username, const std::string& password) {
  return SaveValues({{"username", ToQString(username)}, {"password", ToQString(password)}});
}

bool ConfigFile::SaveNodeServers(const QStringList& servers) {
  return SaveValues({{"node_servers", servers.join(",")}});
}

bool ConfigFile::SaveWebServers(const QStringList& servers) {
  return SaveValues({{"web_servers", servers.join(",")}});
}

bool ConfigFile::SaveCountryCode(const std::string& code) {
  return SaveValues({{"country_code", ToQString(code)}});
}

bool ConfigFile::SaveMobileAppURL(const std::string& url) {
  return SaveValues({{"mobile_app_url", ToQString(url)}});
}

bool ConfigFile::SaveProxyMode(ProxyMode mode) {
  // Stored as its decimal number, the form GetProxyMode parses back.
  return SaveValues({{"proxy_mode", QString::fromStdString(std::to_string(mode))}});
}

bool ConfigFile::SaveVersion(const std::string& version) {
  return SaveValues({{"version", ToQString(version)}});
}

}  // namespace tavrinvpn

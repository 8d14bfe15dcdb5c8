/*
 * Parses the login reply into the session and keeps the account state between requests. Each JSON
 * parser reads from a top-level object and returns the text shown to the user, empty on success.
 * It assigns its output only after every element has passed, so a bad reply leaves the previous
 * devices or countries in place. Login and Logout change only the state, the credentials and, on
 * logout, the expiry. Devices, countries and node profiles survive a logout. The backup website
 * URL is derived from the upgrade URL, and its host is also saved to the config file.
 */
#include "user_session.h"

#include "config.h"
#include "json_fields.h"
#include "text_utils.h"

#include "deployment.h"

#include <QJsonArray>
#include <QUrl>

#include <utility>

namespace tavrinvpn {

// Static, so every session shares it; it stays empty until the first GetLocalDevice call fills it.
BindDevice UserSession::local_device_;

namespace {

// An array, or a document that failed to parse, becomes an empty object. Lookups then find no key,
// and each parser reports its own error text.
QJsonObject TopObject(const QJsonDocument& reply) {
  return reply.isObject() ? reply.object() : QJsonObject();
}

}  // namespace

UserSession::UserSession(std::shared_ptr<OsUtil> osUtil)
    : deskVersion_(Config::config_base_.desk_version), osUtil_(std::move(osUtil)) {}

bool UserSession::Login(UserProfiles profiles, bool expired) {
  userProfiles_ = std::move(profiles);
  state_ = expired ? kSessionExpired : kSessionConnected;
  return true;
}

// Devices, countries and the node profiles are left as they are, so GetProxyProfiles still returns
// the last list after logout.
void UserSession::Logout() {
  userProfiles_ = UserProfiles();
  expireTime_.clear();
  state_ = kSessionLogout;
}

// Only a JSON boolean true sets the flag. A missing key, the string "true" or the number 1 all
// leave it false.
void UserSession::SetIsPaidNetwork(const QJsonDocument& reply) {
  const QJsonValue value = TopObject(reply).value("isPaid");
  isPaidNetwork_ = value.isBool() && value.toBool();
}

void UserSession::SetEnableMsAppStore(const QJsonDocument& reply) {
  const QJsonValue value = TopObject(reply).value("enableMsAppStore");
  enableMsAppStore_ = value.isBool() && value.toBool();
}

std::string UserSession::MakeDevices(const QJsonDocument& reply) {
  return MakeDevices(accountDevices_, reply);
}

std::string UserSession::MakeCountries(const QJsonDocument& reply) {
  return MakeCountries(countries_, reply);
}

// Devices are keyed by device_id, so a repeated id keeps the later entry. An element that fails
// any field check aborts with that field's text and leaves the caller's map untouched.
std::string UserSession::MakeDevices(std::map<std::string, BindDevice>& devices,
                                     const QJsonDocument& reply) {
  const QJsonValue list = TopObject(reply).value("devices");
  if (!list.isArray()) {
    return "Error devices";
  }
  const QJsonArray array = list.toArray();
  if (array.isEmpty()) {
    return "Please log in from your phones first,\nthen connect from your computers.";
  }
  std::map<std::string, BindDevice> parsed;
  for (const QJsonValue& element : array) {
    if (!element.isObject()) {
      return "Error devices";
    }
    const QJsonObject device = element.toObject();
    BindDevice result;
    int os = 0;
    if (!IsStrValueOK(device, "device_id", result.device_id)) {
      return "Error device_id";
    }
    if (!IsStrValueOK(device, "device_name", result.device_name)) {
      return "Error device_name";
    }
    if (!IsIntValueOK(device, "device_os", os)) {
      return "Error device_os";
    }
    // device_os arrives as an integer and is kept as its decimal text, e.g. 2 becomes "2".
    result.device_os = std::to_string(os);
    parsed[result.device_id] = result;
  }
  devices = std::move(parsed);
  return "";
}

// Countries keep the reply's order, and the integer id is stored as text, so 3 becomes "3".
std::string UserSession::MakeCountries(std::vector<Country>& countries,
                                       const QJsonDocument& reply) {
  const QJsonValue list = TopObject(reply).value("countries");
  if (!list.isArray()) {
    return "Error countries";
  }
  const QJsonArray array = list.toArray();
  if (array.isEmpty()) {
    return "No countries available,\nplease log in again.";
  }
  std::vector<Country> parsed;
  for (const QJsonValue& element : array) {
    if (!element.isObject()) {
      return "Error countries";
    }
    const QJsonObject location = element.toObject();
    int id = 0;
    std::string name;
    std::string code;
    int fnetStatus = 0;
    int pnetStatus = 0;
    if (!IsIntValueOK(location, "id", id)) {
      return "Error location id";
    }
    if (!IsStrValueOK(location, "countryName", name)) {
      return "Error location name";
    }
    if (!IsStrValueOK(location, "countryCode", code)) {
      return "Error location code";
    }
    if (!IsIntValueOK(location, "fnetStatus", fnetStatus)) {
      return "Error fnetStatus";
    }
    if (!IsIntValueOK(location, "pnetStatus", pnetStatus)) {
      return "Error pnetStatus";
    }
    parsed.emplace_back(std::to_string(id), name, code, fnetStatus, pnetStatus, false);
  }
  countries = std::move(parsed);
  return "";
}

// Text that isn't valid JSON yields a null document, which TopObject turns into an empty object,
// so the result is "Error devices".
std::string UserSession::MakeDevices(std::map<std::string, BindDevice>& devices,
                                     const std::string& json) {
  return MakeDevices(devices, QJsonDocument::fromJson(QByteArray::fromStdString(json)));
}

std::string UserSession::MakeCountries(std::vector<Country>& countries, const std::string& json) {
  return MakeCountries(countries, QJsonDocument::fromJson(QByteArray::fromStdString(json)));
}

// status is written even when it is neither accepted value, so the caller sees what arrived. Only
// "expired" and "normal" give an empty result.
std::string UserSession::CheckStatus(QJsonObject reply, std::string& status) {
  status = GetStrFromQJsonObject(reply, "status", "");
  return status == "expired" || status == "normal" ? "" : "Error status";
}

// A missing or empty defaultProtocol falls back to "trojan". Under that protocol,
// MakeProxyProfiles requires trojan data in every peer.
void UserSession::SetProtocol(QJsonObject reply) {
  protocol_ = GetStrFromQJsonObject(reply, "defaultProtocol", "");
  if (protocol_.empty()) {
    protocol_ = "trojan";
  }
}

// True when CompareVersion returns a negative value for the built-in version against deskVersion_,
// which holds the desk_version of the last sync. Before any sync, both hold the built-in version.
bool UserSession::NeedUpgrade() {
  return CompareVersion(Config::config_base_.desk_version, deskVersion_) < 0;
}

// The platform layer is asked again on every call while the cached id is empty.
BindDevice UserSession::GetLocalDevice() {
  if (local_device_.device_id.empty()) {
    local_device_ = osUtil_->GetLocalDevice();
  }
  return local_device_;
}

std::map<std::string, BindDevice> UserSession::GetAccountDevices() { return accountDevices_; }

// Copied under profilesMutex_, the same lock DoSync holds while it replaces the list.
std::vector<ProxyProfile> UserSession::GetProxyProfiles() {
  std::lock_guard<std::mutex> lock(profilesMutex_);
  return proxyProfiles_;
}

void UserSession::SetBackupWebsiteURL(const std::string& upgradeUrl) {
  QUrl resolved;
  if (!upgradeUrl.empty()) {
    resolved = QUrl(QString::fromStdString(upgradeUrl)).resolved(QUrl(".."));
  }
  backupWebsiteUrl_ = resolved.toString().toStdString();
  std::string host = resolved.host(QUrl::FullyDecoded).toStdString();
  const std::string lower = QString::fromStdString(host).toLower().toStdString();
  if (lower.rfind("http://", 0) == 0) {
    host = host.substr(7);
  } else if (lower.rfind("https://", 0) == 0) {
    host = host.substr(8);
  }
  // The bare host is saved, e.g. "h" for the URL above. An empty upgrade URL saves an empty host.
  Config::config_file_->SaveMobileAppURL(host);
}

std::string UserSession::GetBackupWebsiteURL() {
  if (!backupWebsiteUrl_.empty()) {
    return backupWebsiteUrl_;
  }
  return std::string("https://") + deployment::kProductWebHost + "/";
}

}  // namespace tavrinvpn

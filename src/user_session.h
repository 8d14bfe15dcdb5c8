/*
 * Declares the account state kept from login through the periodic syncs to logout. The static
 * parsers take their output by reference and work without a session, on a parsed document or on
 * JSON text. The member versions write into the session's own fields. All fields are public and
 * are read and set directly by callers; profilesMutex_ is taken only around proxyProfiles_.
 */
#pragma once

#include "bind_device.h"
#include "country.h"
#include "os_util.h"
#include "proxy_profile.h"
#include "user_profiles.h"
#include "user_session_state.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavrinvpn {

// Everything the client knows about the logged-in account, with the parsers of the login and
// sync replies. Parsers return the text shown to the user, empty on success, and replace their
// output only when the whole input is valid.
class UserSession {
 public:
  explicit UserSession(std::shared_ptr<OsUtil> osUtil);

  bool Login(UserProfiles profiles, bool expired);
  void Logout();

  // Login reply.
  void SetIsPaidNetwork(const QJsonDocument& reply);
  void SetEnableMsAppStore(const QJsonDocument& reply);
  std::string MakeDevices(const QJsonDocument& reply);
  std::string MakeCountries(const QJsonDocument& reply);
  static std::string MakeDevices(std::map<std::string, BindDevice>& devices,
                                 const QJsonDocument& reply);
  static std::string MakeCountries(std::vector<Country>& countries, const QJsonDocument& reply);
  static std::string MakeDevices(std::map<std::string, BindDevice>& devices,
                                 const std::string& json);
  static std::string MakeCountries(std::vector<Country>& countries, const std::string& json);
  static std::string CheckStatus(QJsonObject reply, std::string& status);
  void SetProtocol(QJsonObject reply);

  // Sync reply.
  std::string DoSync(int localPort, const QJsonDocument& reply);
  static std::string MakeProxyProfiles(std::vector<ProxyProfile>& profiles, int localPort,
                                       bool parsed, const QJsonDocument& reply,
                                       const std::string& protocol);
  static std::string MakeProxyProfiles(std::vector<ProxyProfile>& profiles, int localPort,
                                       const std::string& json);
  void UpdateUpgradeData(QJsonObject reply);
  static void ParseObfsParam(const std::string& param, std::string& obfs, std::string& obfsHost);
  static std::vector<std::string> Split(const std::string& text, char delimiter);

  bool NeedUpgrade();
  BindDevice GetLocalDevice();
  std::map<std::string, BindDevice> GetAccountDevices();
  std::vector<ProxyProfile> GetProxyProfiles();
  void SetBackupWebsiteURL(const std::string& upgradeUrl);
  std::string GetBackupWebsiteURL();

  bool isPaidNetwork_ = false;
  bool enableMsAppStore_ = false;
  // Set by DoSync on a logout, an expiry or a forced upgrade, and cleared at the start of every
  // sync.
  bool stateChanged_ = false;
  // True at construction, so the first node list counts as new. DoSync clears it and sets it again
  // when the list is replaced or the membership returns to normal.
  bool nodesChanged_ = true;
  UserProfiles userProfiles_;
  UserSessionState state_ = kSessionLogout;
  std::string deskVersion_;
  bool forceUpgrade_ = false;
  std::string upgradeUrl_;
  std::string upgradeContent_;
  std::string backupWebsiteUrl_;
  // Starts at 0. A sync's profiles are adopted only when its data_version differs from this value.
  int64_t dataVersion_ = 0;
  std::vector<ProxyProfile> proxyProfiles_;
  // None of the parsers fills this; the caller picks one of accountDevices_, and it is sent with
  // each sync.
  std::string phoneDeviceId_;
  std::map<std::string, BindDevice> accountDevices_;
  std::vector<Country> countries_;
  std::shared_ptr<OsUtil> osUtil_;
  // Holds the service's message from a sync that logged the session out; cleared at every sync.
  std::string lastMessage_;
  std::mutex profilesMutex_;
  std::string protocol_;
  // Taken from expire_time at each parsed sync and cleared by Logout.
  std::string expireTime_;

  // This computer, asked of the platform layer on first use.
  static BindDevice local_device_;
};

}  // namespace tavrinvpn

// The sync reply: node list, membership state and upgrade data.
#include "user_session.h"

#include "base64.h"
#include "json_fields.h"
#include "api_requests.h"

#include <QJsonArray>

#include <sstream>
#include <utility>

namespace tavrinvpn {

namespace {

// Refused value of "data_version" read with this default: missing or not a number.
constexpr long long kNoDataVersion = 123356679;

// The obfuscator and tunnel cores get their arguments as one tab-separated line, so a tab, a
// line break or a zero byte (which ends a C string) inside a value would shift or cut them.
bool BreaksArgumentLine(const std::string& text) {
  // The length 4 keeps the zero byte in the set; the literal alone would end the string at that
  // byte. Example: in "a\tb" the tab is found at index 1, so the text is refused.
  return text.find_first_of(std::string("\t\r\n\0", 4)) != std::string::npos;
}

// The tunnel core gets the decoded stamp up to its first zero byte.
bool StampBreaksArgumentLine(const std::string& stamp) {
  if (BreaksArgumentLine(stamp)) {
    return true;
  }
  // A stamp that isn't Base64 reaches the core as it stands, so the raw check above covers it.
  if (!IsBase64Str(stamp)) {
    return false;
  }
  const std::string key = Base64Decode(stamp);
  // Only the part before the first zero byte is checked. A decoded "ab\0\n" therefore passes,
  // because the line break lies past the zero.
  return BreaksArgumentLine(key.substr(0, key.find('\0')));
}

// Fields are checked in a fixed order, stopping at the first failure with its text in err. ip,
// encryption and stamp go onto the argument line, so they must also pass BreaksArgumentLine.
bool ReadPeerTexts(const QJsonObject& peer, ProxyProfile& profile, std::string& err) {
  if (!IsStrValueOK(peer, "ip", profile.ip) || BreaksArgumentLine(profile.ip)) {
    err = "Error ip";
  } else if (!IsIntValueOK(peer, "ps_port", profile.ps_port)) {
    err = "Error ps_port";
  } else if (!IsStrValueOK(peer, "encryption", profile.encryption) ||
             BreaksArgumentLine(profile.encryption)) {
    err = "Error encryption";
  } else if (!IsStrValueOK(peer, "stamp", profile.stamp) ||
             StampBreaksArgumentLine(profile.stamp)) {
    err = "Error stamp";
  } else if (!IsStrValueOK(peer, "country_name", profile.country_name)) {
    err = "Error country_name";
  }
  return err.empty();
}

// Reads the "trojan" object into the option maps; returns the error text, empty on success.
std::string ReadTrojan(const QJsonObject& trojan, ProxyProfile& profile) {
  // These four keys are optional: a missing one stores an empty string instead of failing.
  for (const char* key : {"trojan_encryption_method", "trojan_encryption_password",
                          "trojan_websocket_path", "trojan_websocket_host"}) {
    profile.str_params[key] = GetStrFromQJsonObject(trojan, key, "");
  }
  int port = 0;
  int workload = 0;
  if (!IsIntValueOK(trojan, "trojan_port", port)) {
    return "Error trojan_port";
  }
  if (!IsIntValueOKCanBe0(trojan, "trojan_workload", workload)) {
    return "Error trojan_workload";
  }
  for (const char* key :
       {"trojan_encryption_enabled", "trojan_websocket_enabled", "trojan_mux_enabled"}) {
    bool flag = false;
    if (!IsBoolValueOK(trojan, key, flag)) {
      // The text names the key that failed, e.g. "Error trojan_mux_enabled".
      return std::string("Error ") + key;
    }
    profile.bool_params[key] = flag;
  }
  for (const char* key : {"trojan_scheme", "trojan_domain", "trojan_password"}) {
    std::string text;
    if (!IsStrValueOK(trojan, key, text)) {
      return std::string("Error ") + key;
    }
    profile.str_params[key] = text;
  }
  // The string and bool maps fill up along the way. A profile that errors is dropped by the
  // caller, so half-filled maps never reach the session.
  profile.int_params["trojan_port"] = port;
  profile.int_params["trojan_workload"] = workload;
  return "";
}

}  // namespace

// The reply is parsed into a local list first. On any parse error the profiles, state and upgrade
// data stay as they were, and the error text is returned.
std::string UserSession::DoSync(int localPort, const QJsonDocument& reply) {
  stateChanged_ = false;
  nodesChanged_ = false;
  lastMessage_.clear();
  const QJsonObject object = reply.object();
  // A logout code wins over everything else: the reply isn't parsed, the node list stays, and the
  // service's message is returned.
  if (IsLogoutCodeWhenSync(GetIntFromQJsonObject(object, "code", 0))) {
    lastMessage_ = GetStrFromQJsonObject(object, "msg", "");
    state_ = kSessionLogout;
    stateChanged_ = true;
    return lastMessage_;
  }
  std::vector<ProxyProfile> profiles;
  const std::string err = MakeProxyProfiles(profiles, localPort, true, reply, protocol_);
  if (!err.empty()) {
    return err;
  }
  // Upgrade data is taken only from replies that parsed.
  UpdateUpgradeData(object);
  const std::string status = GetStrFromQJsonObject(object, "status", "");
  // Checked in this order, so a forced upgrade disconnects even an expired account. Expiry while
  // connected flags the state. A return from expired to normal flags the nodes instead. status is
  // "expired" or "normal" here, because MakeProxyProfiles refused anything else.
  if (NeedUpgrade() && forceUpgrade_) {
    state_ = kSessionDisconnected;
    stateChanged_ = true;
  } else if (state_ == kSessionConnected && status == "expired") {
    state_ = kSessionExpired;
    stateChanged_ = true;
  } else if (state_ == kSessionExpired && status == "normal") {
    state_ = kSessionConnected;
    nodesChanged_ = true;
  }
  const long long dataVersion = GetLlongFromQJsonObject(object, "data_version", 0);
  std::lock_guard<std::mutex> lock(profilesMutex_);
  // An unchanged version means the freshly parsed list is dropped, and nodesChanged_ keeps
  // whatever the branches above set. The first sync always replaces the list, because dataVersion_
  // starts at 0.
  if (dataVersion != dataVersion_) {
    dataVersion_ = dataVersion;
    proxyProfiles_ = std::move(profiles);
    nodesChanged_ = true;
  }
  return "";
}

// Appends one profile per peer, so callers pass an empty vector; after an error it can hold the
// peers read before the failure. The envelope fields are checked before the peers, and the first
// failing check's text is returned.
std::string UserSession::MakeProxyProfiles(std::vector<ProxyProfile>& profiles, int localPort,
                                           bool parsed, const QJsonDocument& reply,
                                           const std::string& protocol) {
  // parsed carries the JSON parser's verdict from the text overload.
  if (!parsed || reply.isNull() || !reply.isObject()) {
    return "Error format";
  }
  const QJsonObject object = reply.object();
  if (GetStrFromQJsonObject(object, "desk_version", "").empty()) {
    return "Error desk_version";
  }
  // Using kNoDataVersion as the default makes a missing or non-numeric data_version detectable. A
  // reply carrying exactly that number is refused the same way.
  if (GetLlongFromQJsonObject(object, "data_version", kNoDataVersion) == kNoDataVersion) {
    return "Error data_version";
  }
  std::string status;
  const std::string statusErr = CheckStatus(object, status);
  if (!statusErr.empty()) {
    return statusErr;
  }
  // A missing list is an error, but an empty array passes and yields no profiles.
  if (!object.contains("peers")) {
    return "No peers";
  }
  const QJsonValue peers = object.value("peers");
  if (!peers.isArray()) {
    return "Error peers";
  }
  for (const QJsonValue& element : peers.toArray()) {
    if (!element.isObject()) {
      return "Error peers";
    }
    const QJsonObject peer = element.toObject();
    ProxyProfile profile;
    std::string err;
    if (!ReadPeerTexts(peer, profile, err)) {
      return err;
    }
    // Every profile gets the local SOCKS port and starts in global mode, whatever the reply says.
    profile.socks_port = localPort;
    profile.proxy_mode = kProxyModeGlobal;
    const std::string obfsParam = GetStrFromQJsonObject(peer, "obfs_param", "");
    if (!obfsParam.empty()) {
      ParseObfsParam(obfsParam, profile.obfs, profile.obfs_host);
      if (BreaksArgumentLine(profile.obfs) || BreaksArgumentLine(profile.obfs_host)) {
        return "Error obfs_param";
      }
    }
    if (!peer.contains("trojan")) {
      // Under the trojan protocol every peer must carry trojan data. Under any other protocol, a
      // peer without it is kept with its basic fields only.
      if (protocol == "trojan") {
        return "Error no trojan data!";
      }
      profiles.push_back(profile);
      continue;
    }
    const QJsonValue trojan = peer.value("trojan");
    if (!trojan.isObject()) {
      return "Error trojan: not a object";
    }
    err = ReadTrojan(trojan.toObject(), profile);
    if (!err.empty()) {
      return err;
    }
    profiles.push_back(profile);
  }
  return "";
}

std::string UserSession::MakeProxyProfiles(std::vector<ProxyProfile>& profiles, int localPort,
                                           const std::string& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  // The empty protocol means peers without trojan data are accepted.
  return MakeProxyProfiles(profiles, localPort, error.error == QJsonParseError::NoError, doc, "");
}

// Every field is overwritten, so a key missing from this reply clears what an earlier sync stored.
void UserSession::UpdateUpgradeData(QJsonObject reply) {
  expireTime_ = GetStrFromQJsonObject(reply, "expire_time", "");
  deskVersion_ = GetStrFromQJsonObject(reply, "desk_version", "");
  upgradeUrl_ = GetStrFromQJsonObject(reply, "upgrade_url", "");
  upgradeContent_ = GetStrFromQJsonObject(reply, "upgrade_content", "");
  forceUpgrade_ = GetStrFromQJsonObject(reply, "force_upgrade", "") == "true";
  // Called even with an empty URL, which clears the backup website and saves an empty host.
  SetBackupWebsiteURL(upgradeUrl_);
}

// Fields not named in param keep their earlier content. Example: "obfs=http;obfs-host=h" splits
// into "obfs=http" and "obfs-host=h", giving obfs "http" and obfsHost "h". A piece "obfs" with
// nothing after it is ignored.
void UserSession::ParseObfsParam(const std::string& param, std::string& obfs,
                                 std::string& obfsHost) {
  if (param.empty()) {
    return;
  }
  for (const std::string& piece : Split(param, ';')) {
    const std::vector<std::string> tokens = Split(piece, '=');
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (i + 1 >= tokens.size()) {
        break;
      }
      if (tokens[i] == "obfs") {
        // The pre-increment steps past the value, so it isn't read as a key on the next pass.
        obfs = tokens[++i];
      } else if (tokens[i] == "obfs-host") {
        obfsHost = tokens[++i];
      }
    }
  }
}

// getline keeps empty pieces between delimiters but not after a trailing one. "a;;b" gives "a",
// "", "b"; "a;" gives only "a"; an empty text gives no piece.
std::vector<std::string> UserSession::Split(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  std::istringstream stream(text);
  std::string piece;
  while (std::getline(stream, piece, delimiter)) {
    pieces.push_back(piece);
  }
  return pieces;
}

}  // namespace tavrinvpn

/*
 * Specializes the server checker for the seed servers: each key becomes an https base URL on the
 * seed port, the list lives in the settings file's node entry, and a reply counts as good when its
 * "message" is "OK". Init adds the list path that GetCheckServersAddressMeta hands out in round
 * robin, so CanCheckServers stays false until Init has run and a current server exists. A list
 * reply may also carry a "domain", which is kept as the mobile app host.
 */
#include "server_checker_node.h"

#include "config.h"
#include "json_fields.h"
#include "text_utils.h"

#include "deployment.h"

#include <QJsonObject>

namespace tavrinvpn {

namespace {
const char kMinimumVersionMark[] = "1.0.0-8";
}  // namespace

ServerCheckerNode::ServerCheckerNode(QObject* parent, const QStringList& seedServers)
    : ServerChecker(parent, seedServers) {
  sslConfigHolder_ = std::make_shared<SslConfigHolderNode>();
}

void ServerCheckerNode::Init() {
  // Only raises the mark: a stored version that compares at or above "1.0.0-8" is left as it is.
  if (CompareVersion(Config::config_file_->GetVersion(), kMinimumVersionMark) < 0) {
    Config::config_file_->SaveVersion(kMinimumVersionMark);
  }
  ServerChecker::Init();
  // Resets the round robin so the next list request uses the first path.
  pathIndex_ = 0;
  checkPaths_.push_back("/find_seeds");
}

std::string ServerCheckerNode::MakeServerAddress(const std::string& key) {
  return "https://" + key + ":" + std::to_string(deployment::kSeedPort);
}

QStringList ServerCheckerNode::GetServerDataFromConfigFile() {
  return Config::config_file_->GetNodeServers();
}

void ServerCheckerNode::SaveServerDataToConfigFile(const QMap<QString, int>& servers) {
  Config::config_file_->SaveNodeServers(QMap2QStringList(servers));
}

std::string ServerCheckerNode::GetCheckerKey() { return "[Node]"; }

CheckServersAddressMeta ServerCheckerNode::GetCheckServersAddressMeta() {
  // The second field is left empty; with the single path each call yields the current base URL
  // followed by "/find_seeds".
  return {GetServerAddress() + GetNextAddressMetaPath(), ""};
}

bool ServerCheckerNode::CanCheckServers() {
  // Without Init there is no list path to ask.
  return !currentServer_.isEmpty() && !checkPaths_.empty();
}

std::string ServerCheckerNode::GetMessagePingKey() { return "message"; }

std::string ServerCheckerNode::GetMessageFindKey() { return "message"; }

std::string ServerCheckerNode::GetMessagePingOkValue() { return "OK"; }

std::string ServerCheckerNode::GetMessageFindOkValue() { return "OK"; }

void ServerCheckerNode::DoCheckServersExtra(const QJsonDocument& doc) {
  const std::string domain = GetStrFromQJsonObject(doc.object(), "domain", "");
  // The host is shown in a rich-text link and opened as https://host/: anything but a plain
  // host name is ignored and the stored one stays.
  if (!IsPlainHostName(QString::fromStdString(domain))) {
    return;
  }
  // Writes only on a change, so an unchanged host causes no settings write.
  if (domain != Config::config_file_->GetMobileAppURL()) {
    Config::config_file_->SaveMobileAppURL(domain);
  }
}

std::string ServerCheckerNode::GetPingURI() { return "/ping"; }

std::string ServerCheckerNode::GetNextAddressMetaPath() {
  if (checkPaths_.empty()) {
    return "";
  }
  // Wraps the index back to 0 once it has run past the end; with the one path, index 0 is returned
  // every time and the index then holds 1.
  if (pathIndex_ >= checkPaths_.size()) {
    pathIndex_ = 0;
  }
  return checkPaths_[pathIndex_++];
}

// false: ping the current server first, then ask it for a list.
void ServerCheckerNode::DoCheck() { RunCheck("NChecker", false); }

}  // namespace tavrinvpn

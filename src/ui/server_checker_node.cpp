#include "server_checker_node.h"

#include "config.h"
#include "text_utils.h"

#include "deployment.h"

namespace tavrinvpn {

namespace {
const char kMinimumVersionMark[] = "1.0.0-8";
}  // namespace

ServerCheckerNode::ServerCheckerNode(QObject* parent, const QStringList& seedServers)
    : ServerChecker(parent, seedServers) {
  sslConfigHolder_ = std::make_shared<SslConfigHolderNode>();
}

void ServerCheckerNode::Init() {
  if (CompareVersion(Config::config_file_->GetVersion(), kMinimumVersionMark) < 0) {
    Config::config_file_->SaveVersion(kMinimumVersionMark);
  }
  ServerChecker::Init();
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

}  // namespace tavrinvpn

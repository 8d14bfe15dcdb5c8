/*
 * Specializes the server checker for the API servers: each key becomes an https base URL on the
 * API port, and the list is read from and written to the settings file's web entry. The
 * seed-server checker is kept for finding further API servers, and the TLS settings always come
 * from the main configuration.
 */
#include "server_checker_web.h"

#include "config.h"

#include "deployment.h"

namespace tavrinvpn {

ServerCheckerWeb::ServerCheckerWeb(QObject* parent, const QStringList& apiServers,
                                   std::shared_ptr<ServerCheckerNode> node)
    : ServerChecker(parent, apiServers), nodeChecker_(std::move(node)) {
  sslConfigHolder_ = std::make_shared<SslConfigHolderWeb>();
}

// Only defers to the base, so the result is the same as the base class gives.
std::string ServerCheckerWeb::GetServerAddress() { return ServerChecker::GetServerAddress(); }

std::string ServerCheckerWeb::MakeServerAddress(const std::string& key) {
  return "https://" + key + ":" + std::to_string(deployment::kApiPort);
}

QStringList ServerCheckerWeb::GetServerDataFromConfigFile() {
  return Config::config_file_->GetWebServers();
}

void ServerCheckerWeb::SaveServerDataToConfigFile(const QMap<QString, int>& servers) {
  Config::config_file_->SaveWebServers(QMap2QStringList(servers));
}

std::string ServerCheckerWeb::GetCheckerKey() { return "[Web]"; }

}  // namespace tavrinvpn

#pragma once

#include "server_checker.h"
#include "server_checker_node.h"

#include <memory>
#include <string>
#include <utility>

namespace tavrinvpn {

// The API servers, reached by host name at port 9443; the current one is the API base address.
class ServerCheckerWeb : public ServerChecker {
  Q_OBJECT

 public:
  ServerCheckerWeb(QObject* parent, const QStringList& apiServers,
                   std::shared_ptr<ServerCheckerNode> node);

  std::string GetServerAddress() override;
  std::string MakeServerAddress(const std::string& key) override;
  QStringList GetServerDataFromConfigFile() override;
  void SaveServerDataToConfigFile(const QMap<QString, int>& servers) override;
  std::string GetCheckerKey() override;

 protected:
  // The seed-server checker whose current server lists further API servers.
  std::shared_ptr<ServerCheckerNode> nodeChecker_;
};

}  // namespace tavrinvpn

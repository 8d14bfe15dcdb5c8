#pragma once

#include "server_checker.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tavrinvpn {

// The seed servers, reached by IPv4 address at port 11000.
class ServerCheckerNode : public ServerChecker {
  Q_OBJECT

 public:
  ServerCheckerNode(QObject* parent, const QStringList& seedServers);

  // Raises the stored settings version mark to at least "1.0.0-8", then as the base.
  void Init() override;
  std::string MakeServerAddress(const std::string& key) override;
  QStringList GetServerDataFromConfigFile() override;
  void SaveServerDataToConfigFile(const QMap<QString, int>& servers) override;
  std::string GetCheckerKey() override;

  CheckServersAddressMeta GetCheckServersAddressMeta() override;
  bool CanCheckServers() override;
  std::string GetMessagePingKey() override;
  std::string GetMessageFindKey() override;
  std::string GetMessagePingOkValue() override;
  std::string GetMessageFindOkValue() override;
  // Stores the product web host that the seed server reports, when it is a plain host name and
  // changed.
  void DoCheckServersExtra(const QJsonDocument& doc) override;
  std::string GetPingURI() override;
  // Round robin over the list paths.
  std::string GetNextAddressMetaPath();

 public slots:
  void DoCheck() override;

 protected:
  std::size_t pathIndex_ = 0;
  std::vector<std::string> checkPaths_;
};

}  // namespace tavrinvpn

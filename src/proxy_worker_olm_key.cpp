#include "json_fields.h"
#include "proxy_worker.h"
#include "rpc_worker_get_keys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tavrinvpn {

// The helper hands out the keys of a receiving account made for this request alone.
bool ProxyWorker::GetOlmKey(std::string& identityKey, std::string& oneTimeKey,
                            bool trustedListenerOnly) {
  httplib::RpcWorkerGetKeys endpoint;
  if (trustedListenerOnly) endpoint.RequireTrustedListener();
  const std::string reply = endpoint.Call("{}", "", "");
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(reply), &error);
  if (error.error != QJsonParseError::NoError || doc.isNull() || !doc.isObject()) return false;
  identityKey = GetStrFromQJsonObject(doc.object(), "OIK", "");
  oneTimeKey = GetStrFromQJsonObject(doc.object(), "OOT", "");
  return true;
}

}  // namespace tavrinvpn

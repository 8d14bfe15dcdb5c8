/*
 * Keeps a map from candidate servers to failure scores and picks the current server at random
 * among the lowest-scoring ones, skipping the previous pick. A ping of the current server raises
 * that server's score on failure and picks another. A server-list request adds newly listed
 * servers with a score of 0. Each request runs synchronously in a local event loop with a timeout,
 * and RunCheck runs the two checks in a chosen order while blocking re-entry through checking_.
 * lock_ is taken around reads and changes of the current address and around changes to the map.
 */
#include "server_checker.h"

#include "config.h"
#include "json_fields.h"
#include "network_manager.h"
#include "olm_util.h"
#include "ssl_config.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QVariant>
#include <QtDebug>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavrinvpn {

// Every server starts with a score of 0, and duplicate entries collapse into one key. The network
// manager is parented to parent rather than to this object.
ServerChecker::ServerChecker(QObject* parent, const QStringList& servers)
    : QObject(parent), networkManager_(std::make_shared<QNetworkAccessManager>(parent)) {
  for (const QString& server : servers) {
    servers_.insert(server, 0);
  }
}

ServerChecker::~ServerChecker() {
  if (checkTimer_ && checkTimer_->isActive()) {
    checkTimer_->stop();
  }
}

// Storing the list comes before the first pick, and that pick records the still-empty current
// address as previous.
void ServerChecker::Init() {
  SaveServerDataToConfigFile(servers_);
  SetServerRandom(servers_);
}

std::string ServerChecker::GetServerAddress() {
  QReadLocker locker(&lock_);
  return currentServer_.toStdString();
}

QString ServerChecker::SetServerRandom(const QMap<QString, int>& servers) {
  QWriteLocker locker(&lock_);
  return SetServerRandomNoLock(servers);
}

// Given {a:0, b:1, c:0} with the current address built from a, a is removed and c wins with the
// lowest score. If the only server is the current one, the candidates end up empty, currentServer_
// stays as it was, and the removed key is returned anyway.
QString ServerChecker::SetServerRandomNoLock(const QMap<QString, int>& servers) {
  previousServer_ = currentServer_;
  QString result;
  QMap<QString, int> candidates = servers;
  if (!candidates.isEmpty()) {
    result = FindServerKey(candidates, previousServer_);
    if (!result.isEmpty()) {
      candidates.remove(result);
    }
  }
  if (!candidates.isEmpty()) {
    result = SortByQMapValue(candidates).first().first;
    currentServer_ = QString::fromStdString(MakeServerAddress(result.toStdString()));
  }
  return result;
}

// Serialises each entry as "key:score", the form that QStringListFillQMap reads back.
QStringList ServerChecker::QMap2QStringList(const QMap<QString, int>& servers) {
  QStringList list;
  for (auto it = servers.constBegin(); it != servers.constEnd(); ++it) {
    list.append(it.key() + ":" + QString::number(it.value()));
  }
  return list;
}

void ServerChecker::QStringListFillQMap(const QStringList& list, QMap<QString, int>& servers) {
  for (const QString& entry : list) {
    // An entry with more than one colon, or with an empty side, is skipped with a warning. A score
    // that is not a number becomes 0.
    const QStringList parts = entry.split(":", Qt::SkipEmptyParts);
    if (parts.size() != 2) {
      qWarning() << "Error ip_count";
      continue;
    }
    servers[parts[0]] = parts[1].toInt();
  }
}

QString ServerChecker::FindIP(const QMap<QString, int>& servers, const std::string& address) {
  const QString text = QString::fromStdString(address);
  for (auto it = servers.constBegin(); it != servers.constEnd(); ++it) {
    if (text.contains(it.key())) {
      return it.key();
    }
  }
  return QString();
}

// Accepts letters, digits, dots and hyphens, and the text must start and end with a letter or
// digit. That rejects the empty string and anything with a colon, slash or port.
bool ServerChecker::IsPlainHostName(const QString& text) {
  // Anchored as a whole: "$" alone would also match before a final line feed.
  static const QRegularExpression kHost(
      QRegularExpression::anchoredPattern("[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?"));
  return kHost.match(text).hasMatch();
}

// The result is in ascending score order, so the first element has the fewest failures.
QVector<QPair<QString, int>> ServerChecker::SortByQMapValue(const QMap<QString, int>& servers) {
  // Each entry draws its tie key once, so the comparison is a strict weak ordering and the
  // shuffle among equal scores is uniform.
  struct Entry {
    QPair<QString, int> item;
    quint32 tie;
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(servers.size()));
  for (auto it = servers.constBegin(); it != servers.constEnd(); ++it) {
    entries.push_back({qMakePair(it.key(), it.value()), QRandomGenerator::global()->generate()});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.item.second != b.item.second) {
      return a.item.second < b.item.second;
    }
    return a.tie < b.tie;
  });
  QVector<QPair<QString, int>> sorted;
  sorted.reserve(static_cast<int>(entries.size()));
  for (const Entry& entry : entries) {
    sorted.append(entry.item);
  }
  return sorted;
}

// Compares each key's full base address with the given address before falling back to a substring
// search.
QString ServerChecker::FindServerKey(const QMap<QString, int>& servers, const QString& address) {
  // Keys may be prefixes of each other (127.0.1.1 and 127.0.1.10), so the exact base URL wins
  // over the substring match.
  for (auto it = servers.constBegin(); it != servers.constEnd(); ++it) {
    if (QString::fromStdString(MakeServerAddress(it.key().toStdString())) == address) {
      return it.key();
    }
  }
  return FindIP(servers, address.toStdString());
}

void ServerChecker::Start(int intervalMs) {
  // The timer is created once. Later calls restart it with the new interval.
  if (!checkTimer_) {
    checkTimer_ = std::make_shared<QTimer>(this);
    connect(checkTimer_.get(), SIGNAL(timeout()), this, SLOT(DoCheck()));
  }
  checkTimer_->start(intervalMs);
}

void ServerChecker::RunCheck(const char* name, bool listFirst) {
  // DoRequest runs a nested event loop that still delivers timer events, so a tick during a check
  // would otherwise start a second check inside the first.
  if (checking_) {
    return;
  }
  checking_ = true;
  qInfo("Start %s...", name);
  QElapsedTimer elapsed;
  elapsed.start();
  int attempts = 0;
  // With listFirst, the server list is refreshed before the current server is pinged.
  if (listFirst) {
    DoCheckServers(nullptr);
    DoCheckServersAvailable(servers_, attempts, nullptr, true);
  } else {
    DoCheckServersAvailable(servers_, attempts, nullptr, true);
    DoCheckServers(nullptr);
  }
  qInfo("%s Completed: %lld", name, static_cast<long long>(elapsed.elapsed()));
  checking_ = false;
}

void ServerChecker::DoCheckServersAvailable(QMap<QString, int>& servers, int& attempts,
                                            QNetworkReply* reply, bool retry) {
  // Counts every call, including one that returns early because no server is set.
  ++attempts;
  if (currentServer_.isEmpty()) {
    return;
  }
  std::string error;
  std::string okValue = GetMessagePingOkValue();
  // A null reply makes DoRequest send a live ping to the current server.
  DoRequest(currentServer_.toStdString() + GetPingURI(), sslConfigHolder_->GetSslConfig(),
            GetMessagePingKey(), error, okValue, reply, "");
  if (error.empty()) {
    return;
  }
  {
    // On failure, the failing server's score goes up by one and another server is picked under the
    // same write lock.
    QWriteLocker locker(&lock_);
    const QString key = FindServerKey(servers, currentServer_);
    if (!key.isEmpty()) {
      servers[key] += 1;
    }
    SetServerRandomNoLock(servers);
  }
  // With server_check_retries set to 2, attempts 1, 2 and 3 each ping, and the third failure stops
  // the recursion.
  if (retry && attempts <= Config::config_base_.server_check_retries) {
    DoCheckServersAvailable(servers, attempts, reply, true);
  }
}

void ServerChecker::DoCheckServers(QNetworkReply* reply) {
  std::string error;
  QStringList found;
  QJsonDocument doc;
  // When CanCheckServers is false, error stays empty and nothing is added, but DoCheckServersExtra
  // still runs with an empty document.
  if (CanCheckServers()) {
    const CheckServersAddressMeta meta = GetCheckServersAddressMeta();
    std::string findOk = GetMessageFindOkValue();
    doc = DoRequest(meta.url, GetUpdateServersSslConfig(), GetMessageFindKey(), error, findOk,
                    reply, meta.body);
    if (error.empty()) {
      found = GetServersFromDoc(doc, error);
    }
  }
  if (!error.empty()) {
    return;
  }
  QStringList added;
  // Only servers not already known are added, once each, and existing scores are kept.
  for (const QString& server : found) {
    if (!servers_.contains(server) && !added.contains(server)) {
      added.append(server);
    }
  }
  if (!added.isEmpty()) {
    QWriteLocker locker(&lock_);
    for (const QString& server : added) {
      servers_[server] = 0;
    }
  }
  DoCheckServersExtra(doc);
}

void ServerChecker::WrapRequest(QNetworkRequest* request) { OlmUtil::WrapRequest(request, false); }

// Empty here, so the list reply carries no further effect beyond the servers it adds.
void ServerChecker::DoCheckServersExtra(const QJsonDocument&) {}

QSslConfiguration ServerChecker::GetUpdateServersSslConfig() {
  return sslConfigHolder_->GetSslConfig();
}

QStringList ServerChecker::GetServersFromDoc(const QJsonDocument& doc, std::string& error) {
  // A listed server becomes part of a URL and of the stored "key:score" list, so only plain
  // host names and IPv4 addresses are taken.
  QStringList servers;
  const QJsonObject object = doc.object();
  // The error is preset before each check, so every early return reports what failed.
  error = "No peers";
  if (!object.contains("peers")) {
    return servers;
  }
  error = "Error peers";
  if (!object.value("peers").isArray()) {
    return servers;
  }
  error.clear();
  const QJsonArray peers = object.value("peers").toArray();
  // One malformed peer ends the scan. The entries collected before it are returned with an error
  // set, and DoCheckServers then drops them.
  for (const QJsonValue& peer : peers) {
    if (!peer.isObject()) {
      error = "Error peers";
      return servers;
    }
    std::string ip;
    if (!IsStrValueOK(peer.toObject(), "ip", ip) ||
        !IsPlainHostName(QString::fromStdString(ip))) {
      error = "Error ip";
      return servers;
    }
    servers.append(QString::fromStdString(ip));
  }
  return servers;
}

QJsonDocument ServerChecker::DoRequest(const std::string& url, const QSslConfiguration& ssl,
                                       const std::string& key, std::string& error,
                                       std::string& value, QNetworkReply* reply,
                                       const std::string& body) {
  error.clear();
  // A reply passed in is parsed directly, and no request is sent.
  if (reply != nullptr) {
    return GetJsonDoc(reply, key, error, value);
  }
  QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setSslConfiguration(TrustingSystemStore(ssl));
  WrapRequest(&request);
  QNetworkReply* sent =
      NetworkManager::SendBounded(networkManager_.get(), request, QByteArray::fromStdString(body),
                                  NetworkManager::kMaxSmallReplyBytes);
  // Whichever comes first, the reply finishing or the timeout, quits the loop. A timer that is
  // still active therefore means the reply finished.
  QTimer timer;
  timer.setSingleShot(true);
  QEventLoop loop;
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  connect(sent, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  timer.start(kCheckReplyTimeoutMs);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  QJsonDocument doc;
  if (timer.isActive()) {
    timer.stop();
    doc = GetJsonDoc(sent, key, error, value);
  } else {
    // Disconnecting first keeps the finished signal that abort emits from reaching the loop.
    disconnect(sent, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    sent->abort();
    error = "Network error(-1): Timeout";
  }
  // The request's Olm account serves this one reply only; one that was not used up by a
  // decryption would otherwise stay for the rest of the process, once per failed ping.
  OlmUtil::olmUtilMap_.erase(request.rawHeader("BIK"));
  // Deleted later rather than now, because the reply may still be delivering its signals.
  sent->deleteLater();
  return doc;
}

// Checks happen in a fixed order: transport error, then HTTP status, then the decrypted body, then
// a JSON object, then the value under key. value goes in as the expected value and comes out as
// the one found. If the expected value is "ok" and the reply holds "busy", the error becomes
// "Error message: busy" and value becomes "busy".
QJsonDocument ServerChecker::GetJsonDoc(QNetworkReply* reply, const std::string& key,
                                        std::string& error, std::string& value) {
  QJsonDocument doc;
  const int code = static_cast<int>(reply->error());
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (code != QNetworkReply::NoError) {
    error = "Network error(" + std::to_string(code) + "): " + reply->errorString().toStdString();
    return doc;
  }
  if (status != 200) {
    error = "Http error: " + std::to_string(status);
    return doc;
  }
  error = "Response error: format";
  const QByteArray body = OlmUtil::GetReply(reply, false);
  if (body.isNull()) {
    return doc;
  }
  QJsonParseError parseError;
  // Decoding to QString and back replaces any invalid UTF-8 bytes before the parse.
  doc = QJsonDocument::fromJson(QString::fromUtf8(body).toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError || doc.isNull() || !doc.isObject()) {
    return doc;
  }
  error.clear();
  const std::string found = GetStrFromQJsonObject(doc.object(), key, "");
  if (found != value) {
    error = "Error message: " + found;
  }
  value = found;
  return doc;
}

}  // namespace tavrinvpn

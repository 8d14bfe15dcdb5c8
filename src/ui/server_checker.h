#pragma once

#include "check_servers_address_meta.h"
#include "ssl_config_holder.h"

#include <QJsonDocument>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QReadWriteLock>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QStringList>
#include <QVector>

#include <memory>
#include <string>

namespace tavrinvpn {

// One list of servers (key -> failure score) and the server that is current, as a base URL.
// Selection prefers the lowest score and never re-picks the current server when another exists.
class ServerChecker : public QObject {
  Q_OBJECT

 public:
  ServerChecker(QObject* parent, const QStringList& servers);
  ~ServerChecker() override;

  // Stores the list in the settings file and picks a current server.
  virtual void Init();
  virtual std::string GetServerAddress();
  virtual std::string MakeServerAddress(const std::string& key) = 0;
  virtual QStringList GetServerDataFromConfigFile() = 0;
  virtual void SaveServerDataToConfigFile(const QMap<QString, int>& servers) = 0;
  virtual std::string GetCheckerKey() = 0;

  // Periodic health check, idle until Start: ping the current server, move on from one that
  // fails, and merge a fresh list from the current seed server.
  void Start(int intervalMs);
  virtual CheckServersAddressMeta GetCheckServersAddressMeta() = 0;
  virtual bool CanCheckServers() = 0;
  // Pings the current server; on failure raises its score, picks another and, with `retry`,
  // goes on while `attempts` stays within the retry limit.
  virtual void DoCheckServersAvailable(QMap<QString, int>& servers, int& attempts,
                                       QNetworkReply* reply, bool retry);
  // Asks the current seed server for a list and adds the servers that are new, with score 0.
  virtual void DoCheckServers(QNetworkReply* reply);
  virtual void WrapRequest(QNetworkRequest* request);
  virtual std::string GetMessagePingKey() = 0;
  virtual std::string GetMessageFindKey() = 0;
  virtual std::string GetMessagePingOkValue() = 0;
  virtual std::string GetMessageFindOkValue() = 0;
  virtual void DoCheckServersExtra(const QJsonDocument& doc);
  virtual std::string GetPingURI() = 0;
  virtual QStringList GetServersFromDoc(const QJsonDocument& doc, std::string& error);
  virtual QSslConfiguration GetUpdateServersSslConfig();

  // One request and its evaluation (no request when `reply` is given). `error` is empty exactly
  // when the reply is a JSON object whose `key` holds `value`; `value` then holds what it held.
  QJsonDocument DoRequest(const std::string& url, const QSslConfiguration& ssl,
                          const std::string& key, std::string& error, std::string& value,
                          QNetworkReply* reply, const std::string& body);
  QJsonDocument GetJsonDoc(QNetworkReply* reply, const std::string& key, std::string& error,
                           std::string& value);

  static constexpr int kCheckReplyTimeoutMs = 30000;

  QString SetServerRandom(const QMap<QString, int>& servers);
  // For a caller that already holds lock_ for writing.
  QString SetServerRandomNoLock(const QMap<QString, int>& servers);

  static QStringList QMap2QStringList(const QMap<QString, int>& servers);
  static void QStringListFillQMap(const QStringList& list, QMap<QString, int>& servers);
  static QString FindIP(const QMap<QString, int>& servers, const std::string& address);
  // Letters, digits, dots and hyphens, starting and ending with a letter or digit: a host name
  // or IPv4 address that can go into a URL, a rich-text link and the stored lists as it is.
  static bool IsPlainHostName(const QString& text);
  // The key whose base URL is exactly `address`; FindIP's substring match otherwise.
  QString FindServerKey(const QMap<QString, int>& servers, const QString& address);
  // Ascending by score; entries of equal score in random order.
  static QVector<QPair<QString, int>> SortByQMapValue(const QMap<QString, int>& servers);

 public slots:
  // One health check.
  virtual void DoCheck() = 0;

 protected:
  // Runs one check unless one is already waiting (a check waits in nested event loops, where
  // the next timeout could start another).
  // `name` labels the log lines; `listFirst` asks for the list before the ping.
  void RunCheck(const char* name, bool listFirst);

  QReadWriteLock lock_;
  QMap<QString, int> servers_;
  QString previousServer_;
  QString currentServer_;
  std::shared_ptr<QNetworkAccessManager> networkManager_;
  std::shared_ptr<QTimer> checkTimer_;
  std::shared_ptr<SslConfigHolder> sslConfigHolder_;
  bool checking_ = false;
};

}  // namespace tavrinvpn

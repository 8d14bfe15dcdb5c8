#pragma once

#include "ssl_config_holder.h"

#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QReadWriteLock>
#include <QString>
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

  QString SetServerRandom(const QMap<QString, int>& servers);
  // For a caller that already holds lock_ for writing.
  QString SetServerRandomNoLock(const QMap<QString, int>& servers);

  static QStringList QMap2QStringList(const QMap<QString, int>& servers);
  static void QStringListFillQMap(const QStringList& list, QMap<QString, int>& servers);
  static QString FindIP(const QMap<QString, int>& servers, const std::string& address);
  // Ascending by score; entries of equal score in random order.
  static QVector<QPair<QString, int>> SortByQMapValue(const QMap<QString, int>& servers);

 protected:
  QReadWriteLock lock_;
  QMap<QString, int> servers_;
  QString previousServer_;
  QString currentServer_;
  std::shared_ptr<QNetworkAccessManager> networkManager_;
  std::shared_ptr<SslConfigHolder> sslConfigHolder_;
};

}  // namespace tavrinvpn

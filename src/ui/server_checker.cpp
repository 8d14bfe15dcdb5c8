#include "server_checker.h"

#include <QRandomGenerator>
#include <QtDebug>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavrinvpn {

ServerChecker::ServerChecker(QObject* parent, const QStringList& servers)
    : QObject(parent), networkManager_(std::make_shared<QNetworkAccessManager>(parent)) {
  for (const QString& server : servers) {
    servers_.insert(server, 0);
  }
}

ServerChecker::~ServerChecker() = default;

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

QString ServerChecker::SetServerRandomNoLock(const QMap<QString, int>& servers) {
  previousServer_ = currentServer_;
  QString result;
  QMap<QString, int> candidates = servers;
  if (!candidates.isEmpty()) {
    result = FindIP(candidates, previousServer_.toStdString());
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

QStringList ServerChecker::QMap2QStringList(const QMap<QString, int>& servers) {
  QStringList list;
  for (auto it = servers.constBegin(); it != servers.constEnd(); ++it) {
    list.append(it.key() + ":" + QString::number(it.value()));
  }
  return list;
}

void ServerChecker::QStringListFillQMap(const QStringList& list, QMap<QString, int>& servers) {
  for (const QString& entry : list) {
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

}  // namespace tavrinvpn

#pragma once

#include "checker_base.h"
#include "local_info.h"

#include <QNetworkProxy>
#include <QNetworkReply>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tavrinvpn {

// Asks the geolocation service for the continent and country of the local address and keeps
// the last good answer.
class LocalInfoChecker : public CheckerBase {
  Q_OBJECT

 public:
  using Callback = std::function<void(bool, LocalInfo)>;

  explicit LocalInfoChecker(QNetworkProxy proxy);

  // With `refresh`, asks the service and calls `callback` exactly once before returning: true
  // and the new answer, or false and the best one known. Without, calls it at once with false
  // and the held answer. May be called again while a request waits.
  void FetchLocalInfo(const bool& refresh, Callback callback);

  void onNetworkReply(QNetworkReply* reply) override;

 private:
  std::shared_ptr<LocalInfo> localInfo_;
  // The callback of the last refreshing call.
  Callback callback_;
  // Guards the members above and pendingCallbacks_; never held while waiting or calling out.
  std::mutex mutex_;
  // The callback of each request still waiting, by request number, so that every reply
  // reaches its own caller also when requests overlap.
  std::map<uint64_t, Callback> pendingCallbacks_;
  uint64_t nextRequest_ = 0;
};

}  // namespace tavrinvpn

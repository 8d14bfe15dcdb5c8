/*
 * Drives the periodic node sync: a Qt timer fires DoSync, which posts device, account and version
 * details through a network wrapper bound to the API server checker, and the wrapper hands each
 * reply to onNetworkReply. There the session applies the reply, and the optional callback runs
 * only when both the request and the session report success. Timer and wrapper are owned here and
 * released before the Qt children are deleted.
 */
#include "sync_timer.h"

#include "api_requests.h"
#include "config.h"
#include "config_file.h"
#include "text_utils.h"

#include <QtDebug>

#include <utility>

namespace tavrinvpn {

SyncTimer::SyncTimer(QObject* parent, std::shared_ptr<ServerCheckerWeb> checker,
                     std::shared_ptr<UserSession> session, std::function<void()> callback)
    : QObject(parent), callback_(std::move(callback)), session_(std::move(session)) {
  timer_ = std::make_shared<QTimer>(this);
  // String-based connect: DoSync must stay declared as a slot for this to bind.
  connect(timer_.get(), SIGNAL(timeout()), this, SLOT(DoSync()));
  if (!timer_->isActive()) {
    timer_->start(Config::config_base_.sync_interval_ms);
  }
  wrapper_ = NetworkManagerWrapper::GetNetworkManangerWrapper(
      this, std::move(checker),
      [this](const std::string& err, int code, const std::string& api, const QJsonDocument& doc) {
        // Every reply the wrapper gets, for any API, arrives here.
        onNetworkReply(err, code, api, doc);
      });
}

SyncTimer::~SyncTimer() {
  if (timer_->isActive()) {
    timer_->stop();
  }
  // The wrapper and the timer are Qt children of this object too: release them here, before
  // the QObject part deletes its remaining children.
  wrapper_.reset();
  timer_.reset();
  session_.reset();
  callback_ = nullptr;
}

void SyncTimer::Start() {
  if (!timer_->isActive()) {
    timer_->start(Config::config_base_.sync_interval_ms);
  }
}

void SyncTimer::Stop() {
  if (timer_->isActive()) {
    timer_->stop();
  }
}

void SyncTimer::DoSync() {
  const BindDevice local = session_->GetLocalDevice();
  const std::string body =
      MakePostJsonSync(session_->protocol_, local.device_os, local.device_id,
                       session_->phoneDeviceId_, session_->userProfiles_.username,
                       Config::config_base_.desk_version, Config::config_file_->GetCountryCode());
  // Only the path and the JSON body are given; the wrapper was given the API server checker for
  // the rest.
  wrapper_->DoRequest("/open/pc/sync-nodes", body);
}

void SyncTimer::onNetworkReply(const std::string& err, const int code, const std::string&,
                               const QJsonDocument& doc) {
  std::string msg = err;
  // Checked twice: first on the request error, then on the session's own result, which replaces
  // msg. If the request fails, msg keeps that error, the session is not asked and the error is
  // logged.
  if (NeedGoOnDoingSync(code, msg)) {
    msg = session_->DoSync(Config::config_base_.socks_port, doc);
    // callback_ may be empty, and the destructor clears it.
    if (NeedGoOnDoingSync(code, msg) && callback_) {
      callback_();
    }
  }
  if (!msg.empty()) {
    // IP addresses in the message are masked before it is logged.
    qWarning("%s", ("Sync error:" + MaskIpInStr(msg)).c_str());
  }
}

}  // namespace tavrinvpn

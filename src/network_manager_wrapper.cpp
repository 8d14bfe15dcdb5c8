/*
 * Builds API requests and turns each finished reply into an error text, code, api path and
 * document for the owner's callback. DoRequest joins the current server address with the path,
 * sets the JSON content type and SSL configuration, adds Olm key headers and hands the request to
 * the manager. The manager's finished signal brings the reply to onNetworkReply, which checks it
 * step by step in GetDataFromNetworkReply. With the mock manager the callback runs before
 * DoRequest returns.
 */
#include "network_manager_wrapper.h"

#include "config.h"
#include "json_fields.h"
#include "network_manager_debug.h"
#include "olm_util.h"
#include "ssl_config.h"
#include "text_utils.h"

#include <QJsonParseError>
#include <QMessageBox>
#include <QUrl>
#include <QVariant>

#include <utility>

namespace tavrinvpn {

// The choice rests only on the config's is_test flag; both managers get the same parent as the
// wrapper.
std::shared_ptr<NetworkManagerWrapper> NetworkManagerWrapper::GetNetworkManangerWrapper(
    QObject* parent, std::shared_ptr<ServerCheckerWeb> checker, ApiReplyCallback callback) {
  std::shared_ptr<NetworkManager> manager;
  if (Config::config_base_.is_test) {
    manager = std::make_shared<NetworkManagerDebug>(parent);
  } else {
    manager = std::make_shared<NetworkManager>(parent);
  }
  return std::make_shared<NetworkManagerWrapper>(parent, std::move(checker), std::move(manager),
                                                 std::move(callback));
}

NetworkManagerWrapper::NetworkManagerWrapper(QObject* parent,
                                             std::shared_ptr<ServerCheckerWeb> checker,
                                             std::shared_ptr<NetworkManager> manager,
                                             ApiReplyCallback callback)
    : QObject(parent),
      parent_(parent),
      callback_(std::move(callback)),
      networkManager_(std::move(manager)),
      serverCheckerWeb_(std::move(checker)) {
  // Each reply this manager finishes comes here, including one aborted after a timeout, which
  // arrives as a network error.
  connect(networkManager_.get(), &QNetworkAccessManager::finished, this,
          &NetworkManagerWrapper::onNetworkReply);
}

NetworkManagerWrapper::~NetworkManagerWrapper() {
  parent_ = nullptr;
  networkManager_.reset();
  callback_ = nullptr;
}

void NetworkManagerWrapper::DoRequest(const std::string& path, const std::string& body) {
  const std::string base = serverCheckerWeb_->GetServerAddress();
  // With no known server, the user gets a modal error, no request is sent and the callback is not
  // called for this request.
  if (base.empty()) {
    QMessageBox::critical(nullptr, "Error", "Server offline, please try later!", QMessageBox::Ok);
    return;
  }
  // TolerantMode lets Qt repair minor flaws in the joined text rather than reject the URL.
  QNetworkRequest request(QUrl(QString::fromStdString(base + path), QUrl::TolerantMode));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setSslConfiguration(TrustingSystemStore(Config::config_base_.ssl_config));
  // Each request gets fresh keys. The account waits in OlmUtil's map until its reply is decrypted.
  OlmUtil::WrapRequest(&request, false);
  // The returned reply is not used here; the result arrives through the finished signal.
  networkManager_->DoGet(request, body);
}

void NetworkManagerWrapper::onNetworkReply(QNetworkReply* reply) {
  // Without a callback the reply is dropped unread.
  if (!callback_) {
    return;
  }
  std::string err;
  std::string api;
  int code = kCodeNoEnvelope;
  const QJsonDocument doc = GetDataFromNetworkReply(reply, err, code, api);
  callback_(err, code, api, doc);
}

// Each stage sets err before it checks, so an early return carries the reason of the step that
// failed. For example, {"code":200,"msg":"success","api":"/x"} gives an empty err, code 200 and
// api "/x". {"code":404,"msg":"Not Found","api":"/x"} gives err "Not Found", code 404 and api
// untouched. A missing code gives -12439 and "Element error: code".
QJsonDocument NetworkManagerWrapper::GetDataFromNetworkReply(QNetworkReply* reply, std::string& err,
                                                             int& code, std::string& api) {
  code = kCodeNoEnvelope;
  QJsonDocument doc;
  if (reply->error() != QNetworkReply::NoError) {
    // Network failures, including aborts, keep code -1. The error text passes through MaskIpInStr
    // before it reaches the callback.
    err = "Network error(" + std::to_string(static_cast<int>(reply->error())) +
          "): " + MaskIpInStr(reply->errorString().toStdString());
    return doc;
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Only 200 goes on; for example, 204 becomes "Http error: 204" with code -1.
  if (status != 200) {
    err = "Http error: " + std::to_string(status);
    return doc;
  }
  err = "Response error: format";
  // In the test environment the body is read as is, because the mock does not encrypt it.
  // Elsewhere a reply that cannot be decrypted gives a null array and stays a format error.
  const QByteArray body = OlmUtil::GetReply(reply, Config::config_base_.is_test);
  if (body.isNull()) {
    return doc;
  }
  QJsonParseError parseError;
  // The round trip through QString replaces invalid UTF-8 sequences before parsing.
  doc = QJsonDocument::fromJson(QString::fromUtf8(body).toUtf8(), &parseError);
  // A parse error or a JSON array returns with code still -1; the document may be a non-null
  // array.
  if (parseError.error != QJsonParseError::NoError || doc.isNull() || !doc.isObject()) {
    return doc;
  }
  const QJsonObject envelope = doc.object();
  err = "Element error: code";
  code = kCodeNoCode;
  const int replyCode = GetIntFromQJsonObject(envelope, "code", kCodeNoCode);
  if (replyCode == kCodeNoCode) {
    return doc;
  }
  // From here on the reply's code is kept, even when "api" or "msg" is missing.
  code = replyCode;
  err = "Element error: api";
  const std::string replyApi = GetStrFromQJsonObject(envelope, "api", "");
  if (replyApi.empty()) {
    return doc;
  }
  err = "Element error: msg";
  const std::string msg = GetStrFromQJsonObject(envelope, "msg", "");
  if (msg.empty()) {
    return doc;
  }
  err = msg;
  // Only code 200 clears err and reports the api. Other codes report the server's msg as err and
  // leave api as the caller passed it.
  if (code == 200) {
    err.clear();
    api = replyApi;
  }
  return doc;
}

}  // namespace tavrinvpn

/*
 * Login dialog. It styles its fields, prefills them from the saved config and checks field lengths
 * as the user types. It posts the login body through NetworkManagerWrapper and handles the reply
 * in onNetworkReply, which fills the UserSession and then accepts. The controls are disabled while
 * a request is pending and re-enabled when any reply arrives. A failure shows a message and
 * rejects; the account-hint button also rejects, but with accountHintClicked_ set.
 */
#include "login_dlg.h"

#include "config.h"
#include "config_file.h"
#include "login_dlg_form.h"
#include "message_dlg.h"
#include "api_requests.h"
#include "network_manager_wrapper.h"
#include "server_checker_web.h"
#include "styles.h"
#include "text_utils.h"
#include "user_session.h"

#include <QJsonObject>

namespace tavrinvpn {

namespace {

const char kLineEditStyle[] =
    "QLineEdit {border:2px solid #c2c2c2;border-radius: 6px;padding:0px 8px;background:#fff;}"
    "QLineEdit:focus {border:2px solid #0070D2;border-radius: 6px;padding:0px 8px;}";

}  // namespace

LoginDlg::LoginDlg(std::shared_ptr<ServerCheckerWeb> web, std::shared_ptr<UserSession> session,
                   QWidget* parent)
    : QDialog(parent),
      parent_(parent),
      ui_(std::make_shared<Ui::LoginDlg>()),
      userSession_(std::move(session)) {
  // The callback captures this and forwards every reply, whatever its endpoint, to onNetworkReply.
  networkManagerWrapper_ = NetworkManagerWrapper::GetNetworkManangerWrapper(
      this, std::move(web),
      [this](const std::string& err, int code, const std::string& api, const QJsonDocument& doc) {
        onNetworkReply(err, code, api, doc);
      });
  ui_->setupUi(this);

  ui_->qLableLogin_->setStyleSheet(QString::fromStdString(GetStyleTitleText()));
  ui_->qLineEditEmail_->setStyleSheet(kLineEditStyle);
  ui_->qLineEditPassword_->setStyleSheet(kLineEditStyle);
  ui_->qLabelEmailVMsg_->setStyleSheet("color: #DE3C5F;border:none;");
  ui_->qLabelPasswordVMsg_->setStyleSheet("color: #DE3C5F;border:none;");
  ui_->qLabelEmailVMsg_->hide();
  ui_->qLabelPasswordVMsg_->hide();
  ui_->qPushButtonLogin_->setStyleSheet(QString::fromStdString(GetStyleButtonEnabled()));
  ui_->qPushButtonLogin_->setDefault(true);
  ui_->qPushButtonAccountHint_->setStyleSheet("color:#0070D2;border:none;");
  setStyleSheet("background:#f7f7f7;border:none;");

  adjustSize();
  // The dialog is pinned to 586×370 after adjustSize, so it cannot be resized.
  setFixedSize(586, 370);

  connect(ui_->qPushButtonLogin_, &QPushButton::clicked, this, &LoginDlg::Login);
  connect(ui_->qLineEditEmail_, &QLineEdit::textEdited, this,
          &LoginDlg::ValidateEmailPassword);
  connect(ui_->qLineEditPassword_, &QLineEdit::textEdited, this,
          &LoginDlg::ValidateEmailPassword);
  connect(ui_->qPushButtonAccountHint_, &QPushButton::clicked, this,
          &LoginDlg::ShowAccountHintDlg);

  const std::string email = Config::config_file_->GetUsername();
  const std::string password = Config::config_file_->GetPassword();
  if (!email.empty()) {
    ui_->qLineEditEmail_->setText(QString::fromStdString(email));
    // The saved password is filled in, and autoLogin_ set, only when the session state is
    // kSessionLogout. Otherwise the user must type the password again.
    if (userSession_->state_ == kSessionLogout) {
      ui_->qLineEditPassword_->setText(QString::fromStdString(password));
      autoLogin_ = true;
    } else {
      ui_->qLineEditPassword_->clear();
    }
  }
}

LoginDlg::~LoginDlg() = default;

bool LoginDlg::ValidateEmailPassword() {
  const std::string email = ui_->qLineEditEmail_->text().trimmed().toStdString();
  const std::string password = ui_->qLineEditPassword_->text().trimmed().toStdString();
  // Lengths are counted in bytes of the trimmed UTF-8 text, so a non-ASCII character counts more
  // than once.
  const bool emailOk = email.size() >= 5 && email.size() <= 100;
  const bool passwordOk = password.size() >= 6 && password.size() <= 20;
  // The messages appear only after the first Login click has set showValidationMsg_; before that,
  // typing never shows them.
  if (showValidationMsg_) {
    ui_->qLabelEmailVMsg_->setVisible(!emailOk);
    ui_->qLabelPasswordVMsg_->setVisible(!passwordOk);
  }
  return emailOk && passwordOk;
}

void LoginDlg::Login() {
  showValidationMsg_ = true;
  if (!ValidateEmailPassword()) {
    return;
  }
  // The controls stay disabled until onNetworkReply runs, so another click cannot post a second
  // request in the meantime.
  SetUIsEnabled(false);
  const std::string body = MakePostJsonLogin(
      userSession_->GetLocalDevice(), ui_->qLineEditEmail_->text().toStdString(),
      ui_->qLineEditPassword_->text().toStdString(), Config::config_base_.desk_version);
  networkManagerWrapper_->DoRequest("/open/pc/login", body);
}

void LoginDlg::ShowAccountHintDlg() {
  accountHintClicked_ = true;
  reject();
}

void LoginDlg::ClickLogin() { ui_->qPushButtonLogin_->click(); }

void LoginDlg::SetUIsEnabled(bool enabled) {
  ui_->qLineEditEmail_->setEnabled(enabled);
  ui_->qLineEditPassword_->setEnabled(enabled);
  ui_->qPushButtonLogin_->setEnabled(enabled);
  ui_->qPushButtonAccountHint_->setEnabled(enabled);
  ui_->qPushButtonLogin_->setText(enabled ? "Log In" : "Log In...");
}

void LoginDlg::Fail(const std::string& text) {
  MessageDlg::ShowMessageBox(this, text, 3, kMessageIconError);
  reject();
}

void LoginDlg::onNetworkReply(const std::string& err, int /*code*/, const std::string& /*api*/,
                              const QJsonDocument& doc) {
  SetUIsEnabled(true);
  // autoLogin_ is cleared before any early return, so a failed reply never leaves it set. It is
  // restored only on success, where it decides whether the credentials are saved.
  const bool autoLogin = autoLogin_;
  autoLogin_ = false;
  if (!err.empty()) {
    Fail(MaskErrorMsg(err));
    return;
  }
  userSession_->SetIsPaidNetwork(doc);
  userSession_->SetEnableMsAppStore(doc);
  std::string error = userSession_->MakeDevices(doc);
  // Each step runs only while no error has been found, so the first non-empty error text wins.
  if (error.empty()) {
    error = userSession_->MakeCountries(doc);
  }
  std::string status;
  if (error.empty()) {
    error = UserSession::CheckStatus(doc.object(), status);
  }
  if (!error.empty()) {
    Fail(error);
    return;
  }

  autoLogin_ = autoLogin;
  // An "expired" status still logs in, passing the flag on to the session.
  const bool expired = status == "expired";
  const std::string email = ui_->qLineEditEmail_->text().trimmed().toStdString();
  const std::string password = ui_->qLineEditPassword_->text().trimmed().toStdString();
  userSession_->Login(UserProfiles(email, password), expired);
  const auto devices = userSession_->GetAccountDevices();
  if (!devices.empty()) {
    // The key of the first entry becomes the phone device id.
    userSession_->phoneDeviceId_ = devices.begin()->first;
  }
  userSession_->SetProtocol(doc.object());
  // Credentials the user typed are saved; an automatic login reused the saved ones, so nothing is
  // written then.
  if (!autoLogin_) {
    Config::config_file_->SaveUsernamePassword(email, password);
  }
  accept();
}

}  // namespace tavrinvpn

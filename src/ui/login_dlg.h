#pragma once

#include <QDialog>
#include <QJsonDocument>

#include <memory>
#include <string>

namespace Ui {
class LoginDlg;
}

namespace tavrinvpn {

class NetworkManagerWrapper;
class ServerCheckerWeb;
class UserSession;

// Asks for the account's e-mail and password, posts the login request and fills the session with
// the reply. Accepted after a good login, rejected after any failure or the account hint.
class LoginDlg : public QDialog {
  Q_OBJECT

 public:
  LoginDlg(std::shared_ptr<ServerCheckerWeb> web, std::shared_ptr<UserSession> session,
           QWidget* parent);
  ~LoginDlg() override;

  void Login();
  bool ValidateEmailPassword();
  void ShowAccountHintDlg();
  void ClickLogin();
  void SetUIsEnabled(bool enabled);
  void onNetworkReply(const std::string& err, int code, const std::string& api,
                      const QJsonDocument& doc);

  QWidget* parent_;
  bool showValidationMsg_ = false;
  bool autoLogin_ = false;
  bool accountHintClicked_ = false;

 private:
  // Shows a failure for 3 seconds and ends the login.
  void Fail(const std::string& text);

  std::shared_ptr<Ui::LoginDlg> ui_;
  std::shared_ptr<UserSession> userSession_;
  std::shared_ptr<NetworkManagerWrapper> networkManagerWrapper_;
};

}  // namespace tavrinvpn

#pragma once

// Drives the client's dialogs from the event loop the way a user would: every dialog that opens
// is recorded and handed to the test's handler, or, by default, closed with its close button.

#include "login_dlg.h"
#include "message_dlg.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace uitest {

// What one dialog showed.
struct SeenDialog {
  std::string kind;   // "message", "login", "box" (a QMessageBox)
  int type = -1;      // MessageDlgType of a message dialog
  std::string title;  // title label, or the box's window title
  std::string text;   // message label, or the box's text
  bool errorIcon = false;
};

class DialogDriver : public QObject {
 public:
  // Returns true when it has handled (and closed, or chosen to keep) the dialog.
  using Handler = std::function<bool(QWidget*, const SeenDialog&)>;

  DialogDriver() {
    connect(&timer_, &QTimer::timeout, this, &DialogDriver::Tick);
    timer_.start(20);
  }

  void SetHandler(Handler handler) { handler_ = std::move(handler); }

  // Fills and submits every login dialog with these credentials.
  void LoginWith(const std::string& email, const std::string& password) {
    email_ = email;
    password_ = password;
  }
  // Closes every login dialog without logging in.
  void CancelLogins() { email_.clear(); }

  std::vector<SeenDialog> seen;

  bool Saw(const std::string& text) const {
    for (const auto& d : seen) {
      if (d.text == text) return true;
    }
    return false;
  }

  static std::string Text(QWidget* w, const char* name) {
    auto* label = w->findChild<QLabel*>(name);
    return label ? label->text().toStdString() : std::string();
  }

  // A message dialog of that type, while one is up.
  static tavrinvpn::MessageDlg* VisibleOfType(tavrinvpn::MessageDlgType type) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dlg = qobject_cast<tavrinvpn::MessageDlg*>(w);
      if (dlg && dlg->isVisible() && dlg->GetType() == type) {
        return dlg;
      }
    }
    return nullptr;
  }

  // The "Connecting" box, while one is up.
  static tavrinvpn::MessageDlg* VisibleConnecting() {
    return VisibleOfType(tavrinvpn::kMessageDlgConnecting);
  }

 private:
  void Tick() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || handled_.count(w) != 0) continue;
      if (auto* msg = qobject_cast<tavrinvpn::MessageDlg*>(w)) {
        if (msg->GetType() == tavrinvpn::kMessageDlgConnecting) continue;  // closed by its owner
        SeenDialog d{"message", msg->GetType(), Text(w, "qLabelText1_"), Text(w, "qLabelText2_"),
                     w->findChild<QWidget*>("qFrameImage_")->styleSheet().contains("error")};
        Handle(w, d, [msg] { msg->findChild<QPushButton*>("qPushButtonClose_")->click(); });
      } else if (auto* login = qobject_cast<tavrinvpn::LoginDlg*>(w)) {
        SeenDialog d{"login", -1, "", "", false};
        Handle(w, d, [this, login] {
          if (email_.empty()) {
            login->reject();
            return;
          }
          // A stored login presses "Log In" by itself.
          if (login->autoLogin_) return;
          login->findChild<QLineEdit*>("qLineEditEmail_")->setText(QString::fromStdString(email_));
          login->findChild<QLineEdit*>("qLineEditPassword_")
              ->setText(QString::fromStdString(password_));
          login->findChild<QPushButton*>("qPushButtonLogin_")->click();
        });
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        SeenDialog d{"box", -1, box->windowTitle().toStdString(), box->text().toStdString(),
                     false};
        Handle(w, d, [box] { box->accept(); });
      }
    }
  }

  void Handle(QWidget* w, const SeenDialog& d, const std::function<void()>& byDefault) {
    handled_.insert(w);
    connect(w, &QObject::destroyed, this, [this, w] { handled_.erase(w); });
    seen.push_back(d);
    // Acts from a fresh event, never inside this tick: an action may open nested loops.
    QTimer::singleShot(0, w, [this, w, d, byDefault] {
      if (handler_ && handler_(w, d)) return;
      byDefault();
    });
  }

  QTimer timer_;
  Handler handler_;
  std::set<QWidget*> handled_;
  std::string email_;
  std::string password_;
};

}  // namespace uitest

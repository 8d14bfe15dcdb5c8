/*
 * Shows one blue button for each device bound to the account. The buttons are stacked 50 px apart
 * from y 200, and the dialog grows by 50 px per device. A click stores that device's id in the
 * shared session and accepts the dialog. The buttons are held both by shared_ptr and as Qt
 * children, which is why the destructor clears the vector first.
 */
#include "select_phone_dlg.h"

#include "select_phone_dlg_form.h"
#include "styles.h"
#include "user_session.h"

namespace tavrinvpn {

SelectPhoneDlg::SelectPhoneDlg(std::shared_ptr<UserSession> session, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_shared<Ui::SelectPhoneDlg>()),
      userSession_(std::move(session)) {
  ui_->setupUi(this);
  MakeDeviceButtons();
  const QString font = QString::fromStdString(GetDefaultFont());
  ui_->qLableSelectone_->setStyleSheet("font-size:30px;border:none;font-family:" + font);
  ui_->qLableWhichPhone_->setStyleSheet(
      "color: rgb(90,90,90);font-size:18px;border:none;font-family:" + font);
  setStyleSheet(
      "background:#f7f7f7;border-left:1px solid #c2c2c2;border-right:1px solid "
      "#c2c2c2;border-bottom:1px solid #c2c2c2;");
  adjustSize();
  // Two devices give a height of 270 + 100 = 370, which matches the form's default size.
  const int devices = static_cast<int>(userSession_->GetAccountDevices().size());
  setFixedSize(586, 270 + 50 * devices);
}

SelectPhoneDlg::~SelectPhoneDlg() {
  // The buttons are Qt children as well; release them before QDialog deletes its children.
  deviceButtons_.clear();
}

void SelectPhoneDlg::MakeDeviceButtons() {
  // A repeated call releases the previous buttons before making new ones.
  deviceButtons_.clear();
  QFont font;
  font.setPointSize(13);
  const QString style =
      "QPushButton{background-color: #0070D2;color: white;border:none;border-radius: "
      "4px;}QPushButton:pressed{background-color: #1080E2;}";
  const auto devices = userSession_->GetAccountDevices();
  int i = 0;
  for (const auto& entry : devices) {
    // Each lambda captures its own copy of the device, so it stays valid after the loop ends.
    const BindDevice device = entry.second;
    auto button = std::make_shared<QPushButton>(this);
    deviceButtons_.push_back(button);
    button->setFont(font);
    button->setCursor(QCursor(Qt::PointingHandCursor));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoFillBackground(false);
    button->setStyleSheet(style);
    // The i-th button sits at y 200 + 50·i, which puts the third one at y 300.
    button->setGeometry(191, 200 + 50 * i, 205, 34);
    button->setText(QString::fromStdString(device.device_name));
    connect(button.get(), &QPushButton::clicked, [this, device]() { onDeviceClicked(device); });
    ++i;
  }
}

// The choice is recorded only in the session's phoneDeviceId_, and the dialog then closes with
// accept.
void SelectPhoneDlg::onDeviceClicked(BindDevice device) {
  userSession_->phoneDeviceId_ = device.device_id;
  accept();
}

}  // namespace tavrinvpn

/*
 * Builds the client's notification box from a table that maps each message kind to the geometry,
 * picture file, title and message of the form's three elements. The first dialog constructed fills
 * the table, and each constructor copies its kind's layout onto the form's widgets. Text passed by
 * the caller replaces the table's message when it is not empty. Two one-second timers drive
 * per-dialog behaviour: an auto-close countdown started by the constructor, and the "Connecting"
 * dots animation started by SetConnectingAnimation. The "Connecting" kind cannot be dismissed by
 * its close button or by Escape, and GoRun opens the URL set by SetGoURL.
 */
#include "message_dlg.h"

#include "config.h"
#include "config_file.h"
#include "message_dlg_form.h"
#include "styles.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QUrl>

namespace tavrinvpn {

// Shared by all dialogs and empty until the first constructor calls InitTypeData.
std::map<MessageDlgType, MessageDlgData> MessageDlg::messageDlgTypeData_;

namespace {

// Converts through c_str, so the result stops at the first NUL byte in the string.
QString Q(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// Uses only the item's geometry; its text and style are applied separately by the constructor.
void Place(QWidget* widget, const MessageDlgItem& item) {
  widget->setGeometry(item.x, item.y, item.w, item.h);
}

}  // namespace

// Each entry is (picture, title, message), and every item gets an empty style, so the constructor
// falls back to its default styles. The two upgrade kinds have an empty message, which leaves the
// label blank unless the caller passes text.
void MessageDlg::InitTypeData() {
  auto& t = messageDlgTypeData_;
  t[kMessageDlgUsePhoneSelectLocation] = MessageDlgData(
      {66, 42, 56, 95, "phone.png", ""}, {150, 46, 355, 41, "Use your phone", ""},
      {150, 86, 355, 57, "Please select location on your phone, \nthen reconnect to activate ", ""});
  t[kMessageDlgUsePhoneCreateAccount] = MessageDlgData(
      {66, 42, 56, 95, "phone.png", ""}, {150, 46, 355, 41, "Use your phone", ""},
      {150, 86, 355, 64, "Create your account from TavrinVPN\nApp or Website, login from computer.",
       ""});
  t[kMessageDlgConnected] =
      MessageDlgData({46, 46, 87, 87, "connected.png", ""}, {164, 59, 129, 34, "TavrinVPN", ""},
                     {164, 89, 355, 60, "Connected!", ""});
  t[kMessageDlgConnecting] =
      MessageDlgData({46, 46, 87, 87, "disconnected.png", ""}, {164, 59, 129, 34, "TavrinVPN", ""},
                     {164, 89, 355, 44, "Connecting...", ""});
  t[kMessageDlgDisconnected] =
      MessageDlgData({46, 46, 87, 87, "disconnected.png", ""}, {164, 59, 129, 34, "TavrinVPN", ""},
                     {164, 89, 355, 44, "Disconnected!", ""});
  t[kMessageDlgUpgrade] = MessageDlgData({50, 50, 81, 81, "upgrade.png", ""},
                                         {150, 36, 355, 44, "Upgrade", ""}, {150, 79, 355, 57, "", ""});
  t[kMessageDlgInfo] = MessageDlgData({50, 50, 81, 81, "upgrade.png", ""},
                                      {150, 46, 355, 44, "TavrinVPN", ""},
                                      {150, 94, 355, 67, "Info !", ""});
  t[kMessageDlgUpgradeToVip] =
      MessageDlgData({50, 50, 81, 81, "vip_logo.png", ""}, {150, 36, 355, 44, "Upgrade to VIP", ""},
                     {150, 79, 355, 57, "", ""});
  // The connection states show the product name small and the state large.
  for (MessageDlgType type : {kMessageDlgConnected, kMessageDlgConnecting, kMessageDlgDisconnected}) {
    // These non-empty styles take precedence over the constructor's fallback styles.
    t[type].title.style = GetStyleMessageText();
    t[type].text.style = GetStyleTitleText();
  }
}

MessageDlg::MessageDlg(MessageDlgType type, const std::string& text, QWidget* parent,
                       int autoCloseSecs)
    : QDialog(parent),
      type_(type),
      ui_(std::make_shared<Ui::MessageDlg>()),
      autoCloseSecs_(autoCloseSecs) {
  // Later dialogs reuse the table that the first one filled.
  if (messageDlgTypeData_.empty()) {
    InitTypeData();
  }
  // Must come first, because every ui_ widget pointer is null until setupUi creates it.
  ui_->setupUi(this);
  ui_->qPushButtonGo_->hide();
  ui_->qPushButtonGo_->setStyleSheet(Q(GetStyleButtonEnabled()));
  ui_->qPushButtonClose_->setStyleSheet("border-image:url(:/icons/close.png)");

  // operator[] inserts a default entry for a kind that has none (the enum has no kind 1), which
  // gives zero geometry and empty names. The entry is copied, so the per-dialog changes below
  // leave the table untouched.
  const MessageDlgData data = messageDlgTypeData_[type_];
  Place(ui_->qFrameImage_, data.icon);
  Place(ui_->qLabelText1_, data.title);
  Place(ui_->qLabelText2_, data.text);
  // For example, ShowMessageBox with empty text shows the table's "Info !".
  const std::string message = text.empty() ? data.text.text : text;
  ui_->qFrameImage_->setStyleSheet(Q("border-image:url(:/icons/" + data.icon.text + ")"));
  ui_->qLabelText1_->setText(Q(data.title.text));
  ui_->qLabelText2_->setText(Q(message));
  ui_->qLabelText1_->setStyleSheet(
      Q(data.title.style.empty() ? GetStyleTitleText() : data.title.style));
  ui_->qLabelText2_->setStyleSheet(
      Q(data.text.style.empty() ? GetStyleMessageText() : data.text.style));
  ui_->qLabelText2_->setWordWrap(true);
  ui_->qLabelText2_->setAlignment(Qt::AlignTop);

  setStyleSheet("background:#fff;border:1px solid #c2c2c2;");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  // Matches the form's 520x180 size and stops the user from resizing the box.
  setFixedSize(520, 180);

  // The box's left edge is placed 530 px from the right of the available area, which leaves 10 px
  // beyond its 520 px width, and its top edge 10 px below the top of that area. With a right edge
  // at 1919 the box starts at x 1389. The create-account kind is not moved to that corner.
  if (type_ != kMessageDlgUsePhoneCreateAccount) {
    ui_->qLabelMobileAppText_->hide();
    ui_->qLabelMobielAppUrl_->hide();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    move(area.right() - 530, area.top() + 10);
  } else {
    ui_->qLabelMobileAppText_->show();
    ui_->qLabelMobielAppUrl_->show();
    // Moves the title and message up to make room for the "No account?" row at y 122.
    ui_->qLabelText1_->move(150, 26);
    ui_->qLabelText2_->move(150, 66);
    ui_->qLabelMobileAppText_->move(150, 122);
    ui_->qLabelMobielAppUrl_->move(265, 118);
    ui_->qLabelMobileAppText_->setStyleSheet(Q(GetStyleMessageText()));
    ui_->qLabelMobielAppUrl_->setStyleSheet(
        Q("font-size:18px;border:none;font-family:" + GetDefaultFont()));
    ui_->qLabelMobielAppUrl_->setOpenExternalLinks(true);
    const std::string host =
        Config::config_file_ ? Config::config_file_->GetMobileAppURL() : std::string();
    ui_->qLabelMobielAppUrl_->setText(Q("<a href=\"https://" + host + "/\">" + host));
  }

  if (type_ == kMessageDlgConnecting) {
    // Only its owner closes the "Connecting" box, when the attempt has ended.
    setModal(true);
  } else {
    // The "Connecting" box never gets this connection, so its close button does nothing.
    connect(ui_->qPushButtonClose_, &QPushButton::clicked, this, &QDialog::accept);
  }
  connect(ui_->qPushButtonGo_, &QPushButton::clicked, this, &MessageDlg::GoRun);

  ui_->qLabelCloseInSecs_->hide();
  if (autoCloseSecs_ > 0) {
    // The timer ticks every second into CheckAutoClose. The label stays empty until the first tick
    // writes the count.
    autoCloseTimer_ = std::make_shared<QTimer>(this);
    connect(autoCloseTimer_.get(), &QTimer::timeout, this, &MessageDlg::CheckAutoClose);
    autoCloseTimer_->start(1000);
    ui_->qLabelCloseInSecs_->setStyleSheet("border:none;color:#65696C;");
    ui_->qLabelCloseInSecs_->show();
  }
}

MessageDlg::~MessageDlg() {
  if (connectingTimer_ && connectingTimer_->isActive()) {
    connectingTimer_->stop();
  }
  if (autoCloseTimer_ && autoCloseTimer_->isActive()) {
    autoCloseTimer_->stop();
  }
  // The timers are Qt children too: release them before QObject deletes the children.
  connectingTimer_.reset();
  autoCloseTimer_.reset();
}

// The dialog lives on the stack, and exec blocks until it is accepted or rejected.
void MessageDlg::ShowMessageBox(QWidget* parent, const std::string& text, int autoCloseSecs,
                                MessageDlgIcon icon) {
  MessageDlg dlg(kMessageDlgInfo, text, parent, autoCloseSecs);
  dlg.SetIcon(icon);
  dlg.exec();
}

// kMessageIconNone and any unknown value return early and keep the layout's picture and size. The
// other icons resize the frame to 75x75 at its current position.
void MessageDlg::SetIcon(MessageDlgIcon icon) {
  std::string name;
  switch (icon) {
    case kMessageIconOk:
      name = "message-ok.png";
      break;
    case kMessageIconInfo:
      name = "message-info.png";
      break;
    case kMessageIconError:
      name = "message-error.png";
      break;
    default:
      return;
  }
  ui_->qFrameImage_->setStyleSheet(Q("border-image:url(:/icons/" + name + ")"));
  ui_->qFrameImage_->resize(75, 75);
}

// An empty URL leaves the Go button hidden. Otherwise the title and message move up, and the Go
// button appears at y 122 below them.
void MessageDlg::SetGoURL(std::string url) {
  if (url.empty()) {
    return;
  }
  goUrl_ = std::move(url);
  ui_->qLabelText1_->move(150, 26);
  ui_->qLabelText2_->move(150, 66);
  ui_->qPushButtonGo_->move(150, 122);
  ui_->qPushButtonGo_->show();
}

// Starting at 3 dots makes the first tick wrap to 0, so the text first reads "Connecting". Turning
// the animation off only stops the timer, and the label keeps its last dots.
void MessageDlg::SetConnectingAnimation(bool on) {
  if (on) {
    connectingTimer_ = std::make_shared<QTimer>(this);
    connect(connectingTimer_.get(), &QTimer::timeout, this, &MessageDlg::UpdateConnectingText);
    connectingDots_ = 3;
    connectingTimer_->start(1000);
  } else if (connectingTimer_ && connectingTimer_->isActive()) {
    connectingTimer_->stop();
  }
}

// With autoCloseSecs 3, the ticks show "2s", "1s" and "0s", and the fourth tick accepts, so the
// box closes about four seconds after it is created.
void MessageDlg::CheckAutoClose() {
  if (autoCloseSecs_ < 1) {
    accept();
    return;
  }
  --autoCloseSecs_;
  ui_->qLabelCloseInSecs_->setText(QString::number(autoCloseSecs_) + "s");
}

void MessageDlg::UpdateConnectingText() {
  // Cycles through 0, 1, 2 and 3 dots, replacing whatever message the label held.
  connectingDots_ = connectingDots_ < 3 ? connectingDots_ + 1 : 0;
  ui_->qLabelText2_->setText("Connecting" + QString(connectingDots_, '.'));
}

void MessageDlg::GoRun() {
  // The dialog closes whether or not openUrl managed to open the URL.
  QDesktopServices::openUrl(QUrl(QString::fromUtf8(goUrl_.c_str()), QUrl::TolerantMode));
  accept();
}

void MessageDlg::keyPressEvent(QKeyEvent* event) {
  // QDialog's default handling of Escape would reject and close the box, so Escape is swallowed
  // for "Connecting" only.
  if (type_ == kMessageDlgConnecting && event->key() == Qt::Key_Escape) {
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace tavrinvpn

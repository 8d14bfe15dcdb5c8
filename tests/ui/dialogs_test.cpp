// The message, phone selection and location instructions dialogs and the tray views, each
// built on its own with the offscreen platform.

#include "country.h"
#include "login_dlg.h"
#include "server_checker_node.h"
#include "server_checker_web.h"
#include "message_dlg.h"
#include "select_phone_dlg.h"
#include "switch_country_dlg.h"
#include "ui_test_env.h"
#include "ui_viewer.h"
#include "ui_viewer_connected.h"
#include "ui_viewer_disconnected.h"
#include "ui_viewer_expired.h"
#include "ui_viewer_logout.h"
#include "user_session.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Checks the client's dialogs and tray views by building each one directly and driving it from the
// test: the labels, geometry and pictures of every message kind, the countdown and connecting
// animation, Escape handling, the Go button's URL, the phone and location dialogs, login
// validation and stored credentials, and the tray menu of each session state. Child widgets are
// found by object name with findChild, so the names used here must match the dialogs' own. Private
// slots such as CheckAutoClose and UpdateConnectingText are fired by name through invokeMethod
// instead of waiting for their timers, so each step happens exactly when the test asks.
TAVRIN_UI_TEST_MAIN()

namespace {

using tavrinvpn::MessageDlg;

// Text of the QLabel child with that object name; the label must exist, as the pointer is used
// unchecked.
std::string LabelText(QWidget& w, const char* name) {
  return w.findChild<QLabel*>(name)->text().toStdString();
}

// Geometry is in the parent's coordinates, so the rectangles compared below are positions inside
// the dialog.
QRect Geometry(QWidget& w, const char* name) { return w.findChild<QWidget*>(name)->geometry(); }

// sendEvent delivers the key press synchronously, so the dialog's reaction can be checked on the
// very next line; no release event is sent.
void PressEscape(QWidget& w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
}

class Dialogs : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the Dialogs tests share whatever settings one of them
  // stores.
  static void SetUpTestSuite() { uitest::ResetSettings(); }
};

// Table-driven: each message kind has its default title, text, picture file and icon rectangle,
// and all kinds share one size and hide the Go button, countdown and app link.
TEST_F(Dialogs, MessageKindsTakeTheirRowOfTheTable) {
  struct Row {
    tavrinvpn::MessageDlgType type;
    const char* title;
    const char* text;
    const char* picture;
    QRect icon;
  };
  const std::vector<Row> rows = {
      {tavrinvpn::kMessageDlgUsePhoneSelectLocation, "Use your phone",
       "Please select location on your phone, \nthen reconnect to activate ", "phone.png",
       QRect(66, 42, 56, 95)},
      {tavrinvpn::kMessageDlgConnecting, "TavrinVPN", "Connecting...", "disconnected.png",
       QRect(46, 46, 87, 87)},
      {tavrinvpn::kMessageDlgConnected, "TavrinVPN", "Connected!", "connected.png",
       QRect(46, 46, 87, 87)},
      {tavrinvpn::kMessageDlgDisconnected, "TavrinVPN", "Disconnected!", "disconnected.png",
       QRect(46, 46, 87, 87)},
      {tavrinvpn::kMessageDlgUpgrade, "Upgrade", "", "upgrade.png", QRect(50, 50, 81, 81)},
      {tavrinvpn::kMessageDlgInfo, "TavrinVPN", "Info !", "upgrade.png", QRect(50, 50, 81, 81)},
      {tavrinvpn::kMessageDlgUpgradeToVip, "Upgrade to VIP", "", "vip_logo.png",
       QRect(50, 50, 81, 81)},
  };
  // Empty caller text and a zero countdown, so the table's default text shows and no countdown
  // label appears.
  for (const Row& row : rows) {
    MessageDlg dlg(row.type, "", nullptr, 0);
    EXPECT_EQ(LabelText(dlg, "qLabelText1_"), row.title) << row.type;
    EXPECT_EQ(LabelText(dlg, "qLabelText2_"), row.text) << row.type;
    EXPECT_EQ(Geometry(dlg, "qFrameImage_"), row.icon) << row.type;
    EXPECT_TRUE(dlg.findChild<QWidget*>("qFrameImage_")->styleSheet().contains(row.picture))
        << row.type;
    EXPECT_EQ(dlg.size(), QSize(520, 180));
    EXPECT_FALSE(dlg.findChild<QWidget*>("qPushButtonGo_")->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.findChild<QWidget*>("qLabelCloseInSecs_")->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.findChild<QWidget*>("qLabelMobielAppUrl_")->isVisibleTo(&dlg));
    // Top right corner of the available area, 10 pixels in.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // With an available area from x 0 to 1919, x is 1389; the 520-wide dialog then ends at 1909,
    // ten pixels short of the right edge.
    EXPECT_EQ(dlg.pos(), QPoint(area.right() - 530, area.top() + 10)) << row.type;
  }
}

TEST_F(Dialogs, CallerTextReplacesTheMessageAlsoInTheStateStyle) {
  // A non-empty caller text takes the place of the kind's default "Connected!".
  MessageDlg dlg(tavrinvpn::kMessageDlgConnected, "Connected. (Japan)", nullptr, 0);
  EXPECT_EQ(LabelText(dlg, "qLabelText2_"), "Connected. (Japan)");
  // The state rows show the product name small and the state large.
  EXPECT_TRUE(dlg.findChild<QLabel*>("qLabelText2_")->styleSheet().contains("font-size:25px"));
  EXPECT_TRUE(dlg.findChild<QLabel*>("qLabelText1_")->styleSheet().contains("font-size:18px"));
}

TEST_F(Dialogs, AccountHintShowsTheMobileAppLink) {
  MessageDlg dlg(tavrinvpn::kMessageDlgUsePhoneCreateAccount, "", nullptr, 0);
  EXPECT_TRUE(dlg.findChild<QWidget*>("qLabelMobielAppUrl_")->isVisibleTo(&dlg));
  // The expected link is built from the configured mobile app host, so it follows whatever the
  // config file holds.
  const std::string host = tavrinvpn::Config::config_file_->GetMobileAppURL();
  EXPECT_EQ(LabelText(dlg, "qLabelMobielAppUrl_"),
            "<a href=\"https://" + host + "/\">" + host);
  // With the app link shown the title sits at y 26, higher than the y 36 the Upgrade dialog uses
  // without its Go button.
  EXPECT_EQ(Geometry(dlg, "qLabelText1_").topLeft(), QPoint(150, 26));
}

// A countdown of 3 takes four ticks: the label starts empty, the first three ticks show 2s, 1s and
// 0s, and the fourth accepts.
TEST_F(Dialogs, CountdownShowsSecondsAndAcceptsAfterTheLast) {
  MessageDlg dlg(tavrinvpn::kMessageDlgInfo, "bye", nullptr, 3);
  dlg.show();
  EXPECT_TRUE(dlg.findChild<QWidget*>("qLabelCloseInSecs_")->isVisible());
  EXPECT_EQ(LabelText(dlg, "qLabelCloseInSecs_"), "");
  for (const char* expected : {"2s", "1s", "0s"}) {
    // Each call is one timer tick, run at once instead of waiting a second.
    QMetaObject::invokeMethod(&dlg, "CheckAutoClose");
    EXPECT_EQ(LabelText(dlg, "qLabelCloseInSecs_"), expected);
    EXPECT_TRUE(dlg.isVisible());
  }
  QMetaObject::invokeMethod(&dlg, "CheckAutoClose");
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(Dialogs, ShowMessageBoxClosesItselfWithTheErrorPicture) {
  QElapsedTimer timer;
  timer.start();
  bool errorPicture = false;
  // ShowMessageBox does not return until the box closes, so this timer fires inside its event loop
  // while the box is still up and inspects it there.
  QTimer::singleShot(100, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<MessageDlg*>(w) && w->isVisible()) {
        errorPicture = w->findChild<QWidget*>("qFrameImage_")->styleSheet().contains(
            "message-error.png");
        EXPECT_EQ(w->findChild<QWidget*>("qFrameImage_")->size(), QSize(75, 75));
      }
    }
  });
  // A one-second countdown with the error icon; the lambda above records whether the error picture
  // was set and checks its 75 by 75 size.
  MessageDlg::ShowMessageBox(nullptr, "failed", 1, tavrinvpn::kMessageIconError);
  EXPECT_TRUE(errorPicture);
  EXPECT_GE(timer.elapsed(), 1500);  // a 1 s countdown accepts on its second tick
}

// Escape leaves the connecting box open and modal, while an ordinary info box closes as rejected.
TEST_F(Dialogs, EscapeIsSwallowedOnlyByTheConnectingBox) {
  MessageDlg connecting(tavrinvpn::kMessageDlgConnecting, "", nullptr, 0);
  connecting.show();
  PressEscape(connecting);
  EXPECT_TRUE(connecting.isVisible());
  EXPECT_TRUE(connecting.isModal());

  MessageDlg info(tavrinvpn::kMessageDlgInfo, "", nullptr, 0);
  info.show();
  PressEscape(info);
  EXPECT_FALSE(info.isVisible());
  EXPECT_EQ(info.result(), QDialog::Rejected);
}

TEST_F(Dialogs, ConnectingAnimationCyclesItsDots) {
  MessageDlg dlg(tavrinvpn::kMessageDlgConnecting, "", nullptr, 0);
  dlg.SetConnectingAnimation(true);
  // Five ticks: one dot is added per tick up to three, and the fifth tick wraps back to the bare
  // word.
  dlg.SetConnectingAnimation(true);  // a second start begins again
  for (const char* expected : {"Connecting", "Connecting.", "Connecting..", "Connecting...",
                               "Connecting"}) {
    QMetaObject::invokeMethod(&dlg, "UpdateConnectingText");
    EXPECT_EQ(LabelText(dlg, "qLabelText2_"), expected);
  }
  // Stops the animation before the dialog goes out of scope.
  dlg.SetConnectingAnimation(false);
}

// Registers itself as the https handler of QDesktopServices, so URLs the dialogs open are recorded
// instead of reaching a browser; it needs Q_OBJECT for the slot, hence the moc include at the end
// of the file.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // The slot is looked up by its name, so "Open" must stay a public slot with a QUrl argument.
  UrlCatcher() { QDesktopServices::setUrlHandler("https", this, "Open"); }
  // Unregisters so later tests open https URLs the normal way again.
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
  std::vector<std::string> urls;
 public slots:
  void Open(const QUrl& url) { urls.push_back(url.toString().toStdString()); }
};

TEST_F(Dialogs, GoButtonAppearsOnlyWithAUrlAndOpensIt) {
  MessageDlg none(tavrinvpn::kMessageDlgUpgrade, "", nullptr, 0);
  // An empty URL keeps the Go button hidden and leaves the title at y 36.
  none.SetGoURL("");
  EXPECT_FALSE(none.findChild<QWidget*>("qPushButtonGo_")->isVisibleTo(&none));
  EXPECT_EQ(Geometry(none, "qLabelText1_").topLeft(), QPoint(150, 36));

  UrlCatcher catcher;
  MessageDlg go(tavrinvpn::kMessageDlgUpgrade, "", nullptr, 0);
  go.show();
  // Set after show, so isVisible below reflects the button actually appearing, not just its own
  // flag.
  go.SetGoURL("https://localhost:9443/download/");
  auto* button = go.findChild<QPushButton*>("qPushButtonGo_");
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->pos(), QPoint(150, 122));
  // The click hands the URL to the handler and closes the dialog.
  button->click();
  EXPECT_EQ(catcher.urls, std::vector<std::string>{"https://localhost:9443/download/"});
  EXPECT_FALSE(go.isVisible());
}

TEST_F(Dialogs, PhoneSelectionListsDevicesInIdOrderAndSetsTheChoice) {
  auto session = std::make_shared<tavrinvpn::UserSession>(nullptr);
  // Zero, two and five devices cover the empty list, the smallest list that allows a second
  // button, and a longer one.
  for (int count : {0, 2, 5}) {
    session->accountDevices_.clear();
    // Inserted from the highest id down, so the button order has to come from the ids, not from
    // insertion.
    for (int i = count; i > 0; --i) {
      const std::string id = "P" + std::to_string(i);
      session->accountDevices_[id] = tavrinvpn::BindDevice(id, "phone " + std::to_string(i), "2");
    }
    tavrinvpn::SelectPhoneDlg dlg(session, nullptr);
    // Fifty pixels per device: five devices make the dialog 520 tall.
    EXPECT_EQ(dlg.size(), QSize(586, 270 + 50 * count));
    const auto& buttons = dlg.GetDeviceButtons();
    ASSERT_EQ(static_cast<int>(buttons.size()), count);
    for (int i = 0; i < count; ++i) {
      // Button i sits at y 200 plus 50 per row, so the one for P2 is at y 250.
      EXPECT_EQ(buttons[i]->geometry(), QRect(191, 200 + 50 * i, 205, 34));
      EXPECT_EQ(buttons[i]->text().toStdString(), "phone " + std::to_string(i + 1));
    }
    if (count >= 2) {
      dlg.show();
      // The second button selects P2, stores it on the session and accepts the dialog.
      buttons[1]->click();
      EXPECT_EQ(session->phoneDeviceId_, "P2");
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
  }
}

TEST_F(Dialogs, LocationInstructionsSitTopRightAndClose) {
  tavrinvpn::SwitchCountryDlg dlg(nullptr);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // As with the message dialogs, a 517-wide dialog placed at right minus 527 leaves ten pixels to
  // the right edge.
  EXPECT_EQ(dlg.pos(), QPoint(area.right() - 527, area.top() + 10));
  EXPECT_EQ(dlg.size(), QSize(517, 245));
  EXPECT_EQ(LabelText(dlg, "qLabelContent1_"), "Login to select a new county");
  dlg.show();
  dlg.findChild<QPushButton*>("qPushButtonClose_")->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The same dialog is shown again so the second check sees Escape reject it after the close
  // button had accepted it.
  dlg.show();
  PressEscape(dlg);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

class LoginDialog : public ::testing::Test {
 protected:
  // A fresh session and fresh checkers for every test, built from the configured default node and
  // web servers; the web checker is given the node checker.
  void SetUp() override {
    uitest::ResetSettings();
    const auto& base = tavrinvpn::Config::config_base_;
    node_ = std::make_shared<tavrinvpn::ServerCheckerNode>(nullptr, base.default_node_servers);
    web_ = std::make_shared<tavrinvpn::ServerCheckerWeb>(nullptr, base.default_web_servers, node_);
    session_ = std::make_shared<tavrinvpn::UserSession>(nullptr);
  }
  static void Type(QWidget& dlg, const char* field, const std::string& text) {
    dlg.findChild<QLineEdit*>(field)->setText(QString::fromStdString(text));
  }
  static bool Shown(QWidget& dlg, const char* label) {
    return dlg.findChild<QWidget*>(label)->isVisibleTo(&dlg);
  }
  std::shared_ptr<tavrinvpn::ServerCheckerNode> node_;
  std::shared_ptr<tavrinvpn::ServerCheckerWeb> web_;
  std::shared_ptr<tavrinvpn::UserSession> session_;
};

// Lengths are counted in UTF-8 bytes after trimming: the email needs 5 to 100 bytes and the
// password 6 to 20, so two accented letters are 4 bytes, too short for an email, and three are 6
// bytes, enough for a password.
TEST_F(LoginDialog, ValidatesByteLengthsAndShowsLabelsOnlyAfterTheFirstLogIn) {
  struct Case {
    std::string email;
    std::string password;
    bool emailOk;
    bool passwordOk;
  };
  const std::string e5 = "a@b.c";
  const std::vector<Case> cases = {
      {"a@bc", "123456", false, true},
      {e5, "12345", true, false},
      {std::string(100, 'a'), std::string(20, 'p'), true, true},
      {std::string(101, 'a'), std::string(21, 'p'), false, false},
      {"\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9", false, true},  // 4 and 6 bytes
      {"  " + e5 + "  ", "  123456 ", true, true},  // trimmed before counting
  };
  tavrinvpn::LoginDlg dlg(web_, session_, nullptr);
  dlg.show();
  for (const Case& c : cases) {
    Type(dlg, "qLineEditEmail_", c.email);
    Type(dlg, "qLineEditPassword_", c.password);
    EXPECT_EQ(dlg.ValidateEmailPassword(), c.emailOk && c.passwordOk) << c.email;
    // Until the first Log In press, validation only reports its result and keeps both warning
    // labels hidden.
    EXPECT_FALSE(Shown(dlg, "qLabelEmailVMsg_"));
    EXPECT_FALSE(Shown(dlg, "qLabelPasswordVMsg_"));
  }
  Type(dlg, "qLineEditEmail_", "a@bc");
  Type(dlg, "qLineEditPassword_", "12345");
  // With an invalid email and password the dialog stays open, the button keeps its "Log In" text
  // and both warnings appear.
  dlg.findChild<QPushButton*>("qPushButtonLogin_")->click();  // invalid: nothing is sent
  EXPECT_TRUE(Shown(dlg, "qLabelEmailVMsg_"));
  EXPECT_TRUE(Shown(dlg, "qLabelPasswordVMsg_"));
  EXPECT_EQ(dlg.findChild<QPushButton*>("qPushButtonLogin_")->text(), "Log In");
  EXPECT_TRUE(dlg.isVisible());
  Type(dlg, "qLineEditEmail_", e5);
  dlg.ValidateEmailPassword();  // what every edit runs from now on
  EXPECT_FALSE(Shown(dlg, "qLabelEmailVMsg_"));
  EXPECT_TRUE(Shown(dlg, "qLabelPasswordVMsg_"));
}

TEST_F(LoginDialog, StoredCredentialsFillBothFieldsOnlyWhileLoggedOut) {
  // Stored after the fixture reset the settings, so each dialog below reads these credentials.
  tavrinvpn::Config::config_file_->SaveUsernamePassword("user1@tavrin.test", "583016");
  {
    tavrinvpn::LoginDlg dlg(web_, session_, nullptr);
    EXPECT_TRUE(dlg.autoLogin_);
    EXPECT_EQ(dlg.findChild<QLineEdit*>("qLineEditPassword_")->text(), "583016");
  }
  session_->state_ = tavrinvpn::kSessionConnected;  // "Switch Account"
  tavrinvpn::LoginDlg dlg(web_, session_, nullptr);
  EXPECT_FALSE(dlg.autoLogin_);
  EXPECT_EQ(dlg.findChild<QLineEdit*>("qLineEditEmail_")->text(), "user1@tavrin.test");
  EXPECT_TRUE(dlg.findChild<QLineEdit*>("qLineEditPassword_")->text().isEmpty());
}

TEST_F(LoginDialog, AccountHintRejectsWithTheHintFlag) {
  tavrinvpn::LoginDlg dlg(web_, session_, nullptr);
  EXPECT_FALSE(dlg.autoLogin_);
  dlg.show();
  // The hint button rejects the dialog and sets the flag its caller reads to tell this apart from
  // a cancel.
  dlg.findChild<QPushButton*>("qPushButtonAccountHint_")->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_TRUE(dlg.accountHintClicked_);
}

// The tray views share one menu; each state shows its own entries.
class TrayViews : public ::testing::Test {
 protected:
  // InitUIs builds the tray menu on the base viewer; the four state views are made from it and
  // show their entries in that one menu.
  void SetUp() override {
    session_ = std::make_shared<tavrinvpn::UserSession>(nullptr);
    base_ = std::make_shared<tavrinvpn::UiViewer>(session_, &window_);
    base_->InitUIs();
    views_ = {std::make_shared<tavrinvpn::UiViewerLogout>(*base_),
              std::make_shared<tavrinvpn::UiViewerConnected>(*base_),
              std::make_shared<tavrinvpn::UiViewerDisconnected>(*base_),
              std::make_shared<tavrinvpn::UiViewerExpired>(*base_)};
  }
  // The views are released before the base viewer they were made from.
  void TearDown() override {
    views_.clear();
    base_.reset();
  }

  // Only visible actions count, with separators written as "-", so the lists compare in menu
  // order.
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (QAction* a : base_->GetQTrayMenus()->actions()) {
      if (!a->isVisible()) continue;
      out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    }
    return out;
  }

  std::vector<std::string> Locations() {
    std::vector<std::string> out;
    for (QAction* a : base_->GetCountryActions()) out.push_back(a->text().toStdString());
    return out;
  }

  QWidget window_;
  std::shared_ptr<tavrinvpn::UserSession> session_;
  std::shared_ptr<tavrinvpn::UiViewer> base_;
  std::vector<std::shared_ptr<tavrinvpn::UiViewer>> views_;
};

TEST_F(TrayViews, EachStateShowsItsEntriesInMenuOrder) {
  const std::vector<std::string> tail = {"Upgrade", "Clear DNS Cache", "About", "Help", "-"};
  // Every state shares the middle and the tail of the menu; only the head, the optional Buy entry
  // and the account entries differ.
  auto menu = [&](std::vector<std::string> head, bool buy, std::vector<std::string> account) {
    std::vector<std::string> out = std::move(head);
    out.insert(out.end(), {"Switch Location", "-", "Auto Mode", "Global Mode", "TUN Mode", "-"});
    if (buy) out.push_back("Buy");
    out.insert(out.end(), tail.begin(), tail.end());
    out.insert(out.end(), account.begin(), account.end());
    return out;
  };
  // The store build hides Buy in every state.
  for (bool store : {false, true}) {
    session_->enableMsAppStore_ = store;
    const std::vector<std::vector<std::string>> expected = {
        menu({"Connect"}, !store, {"Login", "Exit"}),
        menu({"Connected", "Disconnect"}, !store, {"Switch Account", "Log Out", "Exit"}),
        menu({"Connect"}, !store, {"Switch Account", "Log Out", "Exit"}),
        menu({"Membership Expired"}, !store, {"Switch Account", "Log Out", "Exit"}),
    };
    // The views are in the order logout, connected, disconnected, expired, matching the expected
    // rows.
    for (size_t i = 0; i < views_.size(); ++i) {
      views_[i]->RefreshUI();
      EXPECT_EQ(Entries(), expected[i]) << "state " << views_[i]->GetSessionState()
                                        << " store " << store;
    }
  }
  // Connected shows the connected picture; every other state the plain one.
  const QImage connected = QIcon(":/icons/connected.png").pixmap(32).toImage();
  views_[1]->RefreshUI();
  EXPECT_EQ(base_->GetTrayIcon()->icon().pixmap(32).toImage(), connected);
  views_[0]->RefreshUI();
  EXPECT_NE(base_->GetTrayIcon()->icon().pixmap(32).toImage(), connected);
  // The tooltip carries the product name with its version.
  EXPECT_EQ(base_->GetTrayIcon()->toolTip(), "TavrinVPN (1.8.0-29)");
}

TEST_F(TrayViews, LocationsMarkVipAndHideTaiwanForTheStoreBuild) {
  // Of these rows only "Paid only" gets the VIP mark, and only on an unpaid network; Taiwan's code
  // is in mixed case and is still hidden in the store build.
  session_->countries_ = {
      tavrinvpn::Country("1", "Japan", "jp", 1, 1, false),
      tavrinvpn::Country("2", "Taiwan", "tWn", 1, 1, false),
      tavrinvpn::Country("3", "Paid only", "US", -1, 1, false),
      tavrinvpn::Country("4", "Half", "CA", -1, 0, false),
      tavrinvpn::Country("5", "Other half", "DE", 0, 1, false),
  };
  struct Case {
    bool paid;
    bool store;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {false, false, {"Japan", "Taiwan", "Paid only (VIP)", "Half", "Other half"}},
      {true, false, {"Japan", "Taiwan", "Paid only", "Half", "Other half"}},
      {false, true, {"Japan", "Paid only (VIP)", "Half", "Other half"}},
  };
  for (const Case& c : cases) {
    session_->isPaidNetwork_ = c.paid;
    session_->enableMsAppStore_ = c.store;
    base_->ReInitCountryActions();
    EXPECT_EQ(Locations(), c.labels);
  }
  // The action carries its location, with the VIP mark, and the flag named by the code.
  QAction* us = base_->GetCountryActions().at(1);
  const auto country = us->data().value<tavrinvpn::Country>();
  EXPECT_EQ(country.countryCode, "US");
  EXPECT_TRUE(country.vip);
  EXPECT_TRUE(us->isCheckable());
  // The flag picture comes from the location code in upper case: "jp" shows JP.png.
  EXPECT_EQ(base_->GetCountryActions().at(0)->icon().pixmap(48, 32).toImage(),
            QIcon(":/icons/JP.png").pixmap(48, 32).toImage());

  // An empty location list leaves no location actions.
  session_->countries_.clear();
  base_->ReInitCountryActions();
  EXPECT_TRUE(Locations().empty());
}

TEST_F(TrayViews, MenusEnabledAlsoEnablesMembershipExpired) {
  // Membership Expired starts disabled, yet enabling all menus turns it on with the rest.
  EXPECT_FALSE(base_->GetQActions().at("Membership Expired")->isEnabled());
  base_->SetMenusEnabled(false);
  for (const auto& entry : base_->GetQActions()) EXPECT_FALSE(entry.second->isEnabled());
  // Disabling the menus also disables the location submenu.
  EXPECT_FALSE(base_->GetSwitchCountryMenu()->isEnabled());
  base_->SetMenusEnabled(true);
  for (const auto& entry : base_->GetQActions()) EXPECT_TRUE(entry.second->isEnabled());
}

}  // namespace

#include "dialogs_test.moc"

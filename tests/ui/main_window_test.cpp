// The tray client's whole flow against the stand-ins on loopback: the main window is built, the
// login dialog is filled and submitted, the client syncs, probes and connects through the
// loopback node with the real cores, and the networksetup stand-in records the system proxy.

#include "config.h"
#include "config_file.h"
#include "dialog_driver.h"
#include "main_window.h"
#include "standin_system.h"
#include "ui_test_env.h"
#include "ui_viewer.h"
#include "user_session.h"

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

#include <memory>
#include <string>
#include <vector>

TAVRIN_UI_TEST_MAIN()

namespace {

using tavrinvpn::MainWindow;
using uitest::DialogDriver;
using uitest::WaitUntil;

const char kPassword[] = "583016";
const char kKickOutMsg[] = "You've been kicked out! Please login again, thanks very much.";
const char kNoNodeConnected[] = "Failed to connect to any node.\nPlease try later.";
const char kNoTunNode[] =
    "TUN Mode is not available\nfor this location, please choose\nanother location or mode.";

// Receives the URLs that the client opens in a browser.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  UrlCatcher() {
    QDesktopServices::setUrlHandler("https", this, "Open");
    QDesktopServices::setUrlHandler("http", this, "Open");
  }
  ~UrlCatcher() override {
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
  }
  std::vector<std::string> urls;
 public slots:
  void Open(const QUrl& url) { urls.push_back(url.toString().toStdString()); }
};

// The tray menu as a user reads it: visible entries in order, "-" for a separator.
std::vector<std::string> TrayEntries(MainWindow& w) {
  std::vector<std::string> out;
  for (QAction* a : w.GetUiViewer()->GetQTrayMenus()->actions()) {
    if (!a->isVisible()) continue;
    if (a->isSeparator()) {
      out.push_back("-");
    } else if (a->menu() != nullptr) {
      out.push_back(a->menu()->title().toStdString() + ">");
    } else {
      out.push_back(a->text().toStdString());
    }
  }
  return out;
}

bool TrayIconIs(MainWindow& w, const char* path) {
  const QImage shown = w.GetUiViewer()->GetTrayIcon()->icon().pixmap(64).toImage();
  const QImage expected = QIcon(path).pixmap(64).toImage();
  return !shown.isNull() && shown == expected;
}

tavrinvpn::UserSessionState State(MainWindow& w) { return w.GetUserSession()->state_; }

// An attempt has ended disconnected and given the tray back: no "Connecting" box is up and
// "Connect" can be chosen.
bool EndedDisconnected(MainWindow& w) {
  return State(w) == tavrinvpn::kSessionDisconnected &&
         DialogDriver::VisibleConnecting() == nullptr && w.GetQAction("Connect")->isEnabled();
}

std::string ActionText(MainWindow& w, const char* name) {
  return w.GetQAction(name)->text().toStdString();
}

QAction* CountryAction(MainWindow& w, const std::string& code) {
  for (QAction* a : w.GetUiViewer()->GetCountryActions()) {
    if (a->data().value<tavrinvpn::Country>().countryCode == code) return a;
  }
  return nullptr;
}

// The enabled services of the networksetup stand-in (its default list), switched side by side.
const char* const kServices[] = {"Ethernet", "Wi-Fi"};

bool ProxyOn(const char* kind, int port) {
  for (const char* service : kServices) {
    const QJsonObject s = uitest::ProxyState(uitest::NetworksetupDir(), service, kind);
    if (!s.value("enabled").toBool() || s.value("server").toString() != "127.0.0.1" ||
        s.value("port").toInt() != port) {
      return false;
    }
  }
  return true;
}

bool AllProxiesOff() {
  for (const char* service : kServices) {
    for (const char* kind : {"web", "secureweb", "socks"}) {
      if (uitest::ProxyState(uitest::NetworksetupDir(), service, kind)
              .value("enabled").toBool()) {
        return false;
      }
    }
  }
  return true;
}

int FreePort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

const std::vector<std::string> kConnectedMenu = {
    "Connected(Japan)", "Disconnect", "Switch Location>", "-", "Auto Mode", "Global Mode",
    "TUN Mode", "-", "Buy", "Upgrade", "Clear DNS Cache", "About", "Help", "-",
    "Switch Account", "Log Out", "Exit"};
const std::vector<std::string> kDisconnectedMenu = {
    "Connect", "Switch Location>", "-", "Auto Mode", "Global Mode", "TUN Mode", "-", "Buy",
    "Upgrade", "Clear DNS Cache", "About", "Help", "-", "Switch Account", "Log Out", "Exit"};
const std::vector<std::string> kLogoutMenu = {
    "Connect", "Switch Location>", "-", "Auto Mode", "Global Mode", "TUN Mode", "-", "Buy",
    "Upgrade", "Clear DNS Cache", "About", "Help", "-", "Login", "Exit"};
const std::vector<std::string> kExpiredMenu = {
    "Membership Expired", "Switch Location>", "-", "Auto Mode", "Global Mode", "TUN Mode", "-",
    "Buy", "Upgrade", "Clear DNS Cache", "About", "Help", "-", "Switch Account", "Log Out",
    "Exit"};

class ClientFlow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    system_ = new uitest::StandinSystem(uitest::ScratchPath("standin"));
  }
  static void TearDownTestSuite() {
    delete system_;
    system_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(system_->Up()) << "stand-ins did not start; logs in "
                               << system_->Dir().toStdString();
    QFile::remove(system_->Dir() + "/service/faults.json");
    uitest::ResetSettings();
  }

  void TearDown() override {
    window_.reset();
    EXPECT_TRUE(AllProxiesOff()) << "the client left a system proxy on";
  }

  // Builds the main window, which opens the login dialog; the driver logs in with `email`.
  MainWindow& Start(const std::string& email) {
    driver_.LoginWith(email, kPassword);
    window_ = std::make_unique<MainWindow>(nullptr);
    return *window_;
  }

  bool WaitConnected(MainWindow& w, const std::string& location) {
    const bool ok = WaitUntil([&] {
      return State(w) == tavrinvpn::kSessionConnected &&
             ActionText(w, "Connected") == "Connected(" + location + ")" &&
             DialogDriver::VisibleConnecting() == nullptr && ProxyOn("web", 10077) &&
             ProxyOn("socks", 12377);
    });
    if (!ok) {
      std::string boxes;
      for (const auto& d : driver_.seen) boxes += "[" + d.text + "] ";
      ADD_FAILURE() << "state " << State(w) << ", entry " << ActionText(w, "Connected")
                    << ", connecting " << (DialogDriver::VisibleConnecting() != nullptr)
                    << ", boxes " << boxes;
    }
    return ok;
  }

  bool WaitState(MainWindow& w, tavrinvpn::UserSessionState state) {
    return WaitUntil([&] {
      return State(w) == state && DialogDriver::VisibleConnecting() == nullptr;
    });
  }

  static uitest::StandinSystem* system_;
  DialogDriver driver_;
  std::unique_ptr<MainWindow> window_;
};

uitest::StandinSystem* ClientFlow::system_ = nullptr;

TEST(ClientFlowSupport, FlagPicturesExistForEveryOfferedLocation) {
  for (const char* code : {"JP", "US", "TW", "CA", "QZ", "UK"}) {
    EXPECT_FALSE(QImage(QString(":/icons/") + code + ".png").isNull()) << code;
  }
}

TEST_F(ClientFlow, LoginConnectsAndBrowsesThroughTheNode) {
  MainWindow& w = Start("user1@tavrin.test");
  ASSERT_TRUE(WaitConnected(w, "Japan"));
  EXPECT_TRUE(driver_.Saw("Connected. (Japan)"));
  EXPECT_TRUE(TrayIconIs(w, ":/icons/connected.png"));
  EXPECT_TRUE(ProxyOn("secureweb", 10077));
  EXPECT_EQ(TrayEntries(w), kConnectedMenu);
  EXPECT_EQ(tavrinvpn::Config::config_file_->GetUsername(), "user1@tavrin.test");
  // The geolocation lookup before the sync reached the stand-in's lookup service over verified
  // TLS, and the sync carried its codes.
  std::vector<QJsonObject> syncs;
  for (const QJsonObject& request : system_->Requests()) {
    if (request.value("path").toString() == "/open/pc/sync-nodes") syncs.push_back(request);
  }
  ASSERT_FALSE(syncs.empty());
  const QJsonObject sync =
      QJsonDocument::fromJson(syncs.back().value("body").toString().toUtf8()).object();
  EXPECT_EQ(sync.value("local_continent_code").toString(), "EU");
  EXPECT_EQ(sync.value("local_country_code").toString(), "DE");

  // A request through the system proxy reaches a local web server through the node.
  QTemporaryDir site;
  QFile page(site.path() + "/hello.txt");
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("through the node\n");
  page.close();
  const int port = FreePort();
  uitest::ProcessGuard web("/usr/bin/python3",
                           {"-m", "http.server", QString::number(port), "--bind", "127.0.0.1",
                            "--directory", site.path()},
                           site.path() + "/../web.log");
  ASSERT_TRUE(WaitUntil([&] {
    QTcpSocket probe;
    probe.connectToHost("127.0.0.1", port);
    return probe.waitForConnected(200);
  }, 15000));
  const QString url = QString("http://127.0.0.1:%1/hello.txt").arg(port);
  for (const QStringList& proxy : {QStringList{"-x", "http://127.0.0.1:10077"},
                                   QStringList{"--socks5-hostname", "127.0.0.1:12377"}}) {
    QProcess curl;
    curl.start("curl", QStringList{"-s", "--max-time", "20"} + proxy + QStringList{url});
    ASSERT_TRUE(curl.waitForFinished(30000));
    EXPECT_EQ(curl.readAllStandardOutput().toStdString(), "through the node\n")
        << proxy.join(' ').toStdString();
  }
}

TEST_F(ClientFlow, DisconnectModesLocationAndLogOut) {
  MainWindow& w = Start("user1@tavrin.test");
  ASSERT_TRUE(WaitConnected(w, "Japan"));

  w.GetQAction("Disconnect")->trigger();
  EXPECT_EQ(State(w), tavrinvpn::kSessionDisconnected);
  EXPECT_TRUE(AllProxiesOff());
  EXPECT_TRUE(TrayIconIs(w, ":/icons/tray-icon.png"));
  EXPECT_EQ(TrayEntries(w), kDisconnectedMenu);

  const int syncs = system_->CountRequests("/open/pc/sync-nodes");
  w.GetQAction("Connect")->trigger();
  ASSERT_TRUE(WaitConnected(w, "Japan"));
  EXPECT_EQ(system_->CountRequests("/open/pc/sync-nodes"), syncs + 1);

  // Auto and Global reconnect with the nodes of the last sync, without a new sync.
  ASSERT_EQ(w.GetProxyMode(), tavrinvpn::kProxyModeGlobal);
  for (const char* mode : {"Auto Mode", "Global Mode"}) {
    w.GetQAction(mode)->trigger();
    ASSERT_TRUE(WaitConnected(w, "Japan")) << mode;
    EXPECT_TRUE(w.GetQAction(mode)->isChecked()) << mode;
    EXPECT_EQ(system_->CountRequests("/open/pc/sync-nodes"), syncs + 1) << mode;
  }
  EXPECT_EQ(tavrinvpn::Config::config_file_->GetProxyMode(), tavrinvpn::kProxyModeGlobal);
  // The active mode again only refreshes the checks.
  w.GetQAction("Global Mode")->trigger();
  EXPECT_TRUE(w.GetQAction("Global Mode")->isChecked());
  EXPECT_EQ(State(w), tavrinvpn::kSessionConnected);

  // Another location reconnects for it.
  QAction* us = CountryAction(w, "US");
  ASSERT_NE(us, nullptr);
  us->trigger();
  ASSERT_TRUE(WaitConnected(w, "United States"));
  EXPECT_EQ(tavrinvpn::Config::config_file_->GetCountryCode(), "US");
  // The reconnect rebuilt the location entries: look them up again.
  EXPECT_TRUE(CountryAction(w, "US")->isChecked());
  EXPECT_FALSE(CountryAction(w, "JP")->isChecked());

  const int logouts = system_->CountRequests("/open/pc/logout");
  w.GetQAction("Log Out")->trigger();
  EXPECT_EQ(State(w), tavrinvpn::kSessionLogout);
  EXPECT_TRUE(AllProxiesOff());
  EXPECT_EQ(TrayEntries(w), kLogoutMenu);
  EXPECT_EQ(system_->CountRequests("/open/pc/logout"), logouts + 1);
}

TEST_F(ClientFlow, TunModeSyncsAgainWithTheTunProtocol) {
  MainWindow& w = Start("user1@tavrin.test");
  ASSERT_TRUE(WaitConnected(w, "Japan"));
  const int syncs = system_->CountRequests("/open/pc/sync-nodes");
  w.GetQAction("TUN Mode")->trigger();
  ASSERT_TRUE(WaitUntil([&] {
    return system_->CountRequests("/open/pc/sync-nodes") == syncs + 1 &&
           DialogDriver::VisibleConnecting() == nullptr;
  }));
  const QJsonObject body =
      QJsonDocument::fromJson(system_->Requests().back().value("body").toString().toUtf8())
          .object();
  EXPECT_EQ(body.value("protocol").toString(), "tun");
  EXPECT_TRUE(w.GetQAction("TUN Mode")->isChecked());
  // TUN mode never points the system proxies at the local ports.
  EXPECT_TRUE(AllProxiesOff());
  // This account's nodes are "ss" ones, which have no TUN core: the switch ends disconnected.
  EXPECT_TRUE(WaitUntil([&] { return driver_.Saw(kNoTunNode); }));
  EXPECT_TRUE(WaitState(w, tavrinvpn::kSessionDisconnected));
  EXPECT_EQ(TrayEntries(w), kDisconnectedMenu);
}

TEST_F(ClientFlow, ExpiredAccountShowsExpiredViewAndOpensTheWebsite) {
  UrlCatcher urls;
  MainWindow& w = Start("expired@tavrin.test");
  ASSERT_TRUE(WaitUntil([&] { return State(w) == tavrinvpn::kSessionExpired &&
                                     driver_.Saw("Membership Expired") && !urls.urls.empty(); }));
  EXPECT_EQ(TrayEntries(w), kExpiredMenu);
  EXPECT_TRUE(AllProxiesOff());
  // "Connect" is not offered; the expired view only names the state.
  EXPECT_FALSE(w.GetQAction("Connect")->isVisible());
}

TEST_F(ClientFlow, AboutAndUpgradeShowTheirTexts) {
  MainWindow& w = Start("user1@tavrin.test");
  ASSERT_TRUE(WaitConnected(w, "Japan"));
  w.GetQAction("About")->trigger();
  EXPECT_TRUE(driver_.Saw("Expire on 12-31-2027\nVersion 1.8.0-29"));
  w.GetQAction("Upgrade")->trigger();
  EXPECT_TRUE(driver_.Saw("You're running on the latest version\n1.8.0-29"));
}

TEST_F(ClientFlow, WrongPasswordShowsTheServiceTextAndKeepsNothing) {
  driver_.LoginWith("user1@tavrin.test", "999999");
  window_ = std::make_unique<MainWindow>(nullptr);
  ASSERT_TRUE(WaitUntil([&] { return driver_.Saw("Error password"); }));
  for (const auto& d : driver_.seen) {
    if (d.text == "Error password") {
      EXPECT_TRUE(d.errorIcon);
    }
  }
  EXPECT_EQ(State(*window_), tavrinvpn::kSessionLogout);
  EXPECT_TRUE(tavrinvpn::Config::config_file_->GetUsername().empty());
  EXPECT_EQ(TrayEntries(*window_), kLogoutMenu);
}

TEST_F(ClientFlow, ForcedUpgradeDisconnectsAndOffersOnlyTheUpgrade) {
  const char kOffer[] = "1.9.0-1 is released, upgrade now!\nRequired security update.";
  MainWindow& w = Start("upgrade@tavrin.test");
  ASSERT_TRUE(WaitState(w, tavrinvpn::kSessionDisconnected));
  ASSERT_TRUE(WaitUntil([&] { return driver_.Saw(kOffer); }));
  EXPECT_TRUE(AllProxiesOff());
  const size_t before = driver_.seen.size();
  w.GetQAction("Connect")->trigger();  // only the upgrade again
  ASSERT_EQ(driver_.seen.size(), before + 1);
  EXPECT_EQ(driver_.seen.back().text, kOffer);
  EXPECT_EQ(State(w), tavrinvpn::kSessionDisconnected);
}

TEST_F(ClientFlow, ClearDnsCacheAsksTheHelper) {
  MainWindow& w = Start("user1@tavrin.test");
  ASSERT_TRUE(WaitConnected(w, "Japan"));
  const size_t before = driver_.seen.size();
  w.GetQAction("Clear DNS Cache")->trigger();
  ASSERT_EQ(driver_.seen.size(), before + 1);
  EXPECT_EQ(driver_.seen.back().text, "DNS cache cleared");
}

// Mend: a sync answered with the kick-out code logs the user out with the service's message.
TEST_F(ClientFlow, KickOutLogsOutWithTheServiceMessage) {
  MainWindow& w = Start("kicked@tavrin.test");
  ASSERT_TRUE(WaitState(w, tavrinvpn::kSessionLogout));
  ASSERT_TRUE(WaitUntil([&] { return driver_.Saw(kKickOutMsg); }));
  for (const auto& d : driver_.seen) {
    if (d.text == kKickOutMsg) {
      EXPECT_FALSE(d.errorIcon);
    }
  }
  EXPECT_TRUE(w.GetUserSession()->lastMessage_.empty());
  EXPECT_EQ(TrayEntries(w), kLogoutMenu);
}

// Mend: a failed "Log Out" request leaves the session logged out.
TEST_F(ClientFlow, FailedLogoutRequestStaysLoggedOut) {
  MainWindow& w = Start("user1@tavrin.test");
  ASSERT_TRUE(WaitConnected(w, "Japan"));
  system_->SetFault("/open/pc/logout", "http-500");
  const size_t before = driver_.seen.size();
  w.GetQAction("Log Out")->trigger();
  ASSERT_EQ(driver_.seen.size(), before + 1);
  EXPECT_TRUE(driver_.seen.back().errorIcon) << driver_.seen.back().text;
  EXPECT_EQ(State(w), tavrinvpn::kSessionLogout);
  EXPECT_EQ(TrayEntries(w), kLogoutMenu);
}

// Mend: choosing a location while logged out saves it and connects nothing.
TEST_F(ClientFlow, LocationChosenWhileLoggedOutIsOnlySaved) {
  MainWindow& w = Start("user1@tavrin.test");
  ASSERT_TRUE(WaitConnected(w, "Japan"));
  w.GetQAction("Log Out")->trigger();
  ASSERT_EQ(State(w), tavrinvpn::kSessionLogout);
  const int syncs = system_->CountRequests("/open/pc/sync-nodes");
  const size_t dialogs = driver_.seen.size();
  CountryAction(w, "US")->trigger();
  uitest::Spin(500);
  EXPECT_EQ(State(w), tavrinvpn::kSessionLogout);
  EXPECT_EQ(tavrinvpn::Config::config_file_->GetCountryCode(), "US");
  EXPECT_EQ(system_->CountRequests("/open/pc/sync-nodes"), syncs);
  EXPECT_EQ(driver_.seen.size(), dialogs);
  EXPECT_EQ(TrayEntries(w), kLogoutMenu);
}

// Mend: a corrupt stored proxy mode does not end the client at start.
TEST_F(ClientFlow, CorruptStoredProxyModeFallsBackToGlobal) {
  for (const char* stored : {"abc", "7"}) {
    window_.reset();
    uitest::WriteSettings(std::string("{\"proxy_mode\":\"") + stored + "\"}");
    uitest::InitConfig();
    driver_.CancelLogins();
    window_ = std::make_unique<MainWindow>(nullptr);
    EXPECT_EQ(window_->GetProxyMode(), tavrinvpn::kProxyModeGlobal) << stored;
    EXPECT_TRUE(window_->GetQAction("Global Mode")->isChecked()) << stored;
    EXPECT_EQ(State(*window_), tavrinvpn::kSessionLogout) << stored;
  }
}

// Mend: the "Connecting" box never outlives an attempt, also when the sync fails.
TEST_F(ClientFlow, FailedSyncEndsConnectingAndDisconnects) {
  system_->SetFault("/open/pc/sync-nodes", "garbage");
  MainWindow& w = Start("user1@tavrin.test");
  ASSERT_TRUE(WaitState(w, tavrinvpn::kSessionDisconnected));
  EXPECT_TRUE(WaitUntil([&] { return driver_.Saw("Response error: format"); }));
  EXPECT_TRUE(AllProxiesOff());
  EXPECT_EQ(TrayEntries(w), kDisconnectedMenu);
}

TEST_F(ClientFlow, NoNodesForTheLocationEndsDisconnected) {
  MainWindow& w = Start("nonodes@tavrin.test");
  ASSERT_TRUE(WaitState(w, tavrinvpn::kSessionDisconnected));
  EXPECT_TRUE(WaitUntil(
      [&] { return driver_.Saw("No peer nodes for this location,\nplease try another one."); }));
}

// Mend: a mode switch made while the after-sync step shows its box (a nested loop on the same
// thread) deadlocks neither on the step's lock nor on the geolocation lock: the step ends, the
// deferred one follows, and the tray is usable again.
TEST_F(ClientFlow, ModeSwitchDuringAfterSyncBoxIsDeferredNotDeadlocked) {
  struct Case {
    const char* mode;
    int syncs;  // sync requests after "Connect": TUN mode syncs once more
  };
  for (const Case& c : {Case{"Auto Mode", 1}, Case{"TUN Mode", 2}}) {
    window_.reset();
    uitest::ResetSettings();
    MainWindow& w = Start("nonodes@tavrin.test");
    ASSERT_TRUE(WaitState(w, tavrinvpn::kSessionDisconnected)) << c.mode;
    int boxes = 0;
    driver_.SetHandler([&](QWidget*, const uitest::SeenDialog& d) {
      if (d.text.rfind("No peer nodes", 0) == 0 && ++boxes == 1) {
        w.GetQAction(c.mode)->trigger();  // inside the box's loop, the step still running
      }
      return false;  // then close it as usual
    });
    const int syncs = system_->CountRequests("/open/pc/sync-nodes");
    w.GetQAction("Connect")->trigger();
    EXPECT_TRUE(WaitUntil([&] { return boxes >= 1 && EndedDisconnected(w); })) << c.mode;
    EXPECT_EQ(system_->CountRequests("/open/pc/sync-nodes"), syncs + c.syncs) << c.mode;
    driver_.SetHandler(nullptr);
  }
}

// A sync step that shows its box keeps the tray off until the step has finished: an entry
// chosen inside the box ran in the middle of the step, and a "Log Out" there was undone into a
// disconnected state without an account.
TEST_F(ClientFlow, TrayStaysOffWhileASyncStepShowsItsBox) {
  struct Case {
    const char* email;
    const char* fault;  // of the sync request, once the client is disconnected
    const char* box;
  };
  for (const Case& c :
       {Case{"user1@tavrin.test", "garbage", "Response error: format"},
        Case{"nonodes@tavrin.test", "", "No peer nodes for this location,\nplease try another one."}}) {
    window_.reset();
    uitest::ResetSettings();
    system_->SetFault("/open/pc/sync-nodes", "");
    MainWindow& w = Start(c.email);
    ASSERT_TRUE(WaitUntil([&] {
      return (State(w) == tavrinvpn::kSessionConnected ||
              State(w) == tavrinvpn::kSessionDisconnected) &&
             DialogDriver::VisibleConnecting() == nullptr;
    })) << c.email;
    w.GetQAction("Disconnect")->trigger();
    ASSERT_EQ(State(w), tavrinvpn::kSessionDisconnected) << c.email;
    system_->SetFault("/open/pc/sync-nodes", c.fault);

    bool boxSeen = false;
    bool logOutOffered = false;
    driver_.SetHandler([&](QWidget*, const uitest::SeenDialog& d) {
      if (d.text == c.box && !boxSeen) {
        boxSeen = true;
        // What a user can pick from the tray while the box is up.
        QAction* logOut = w.GetQAction("Log Out").get();
        logOutOffered = logOut->isEnabled();
        if (logOutOffered) logOut->trigger();
      }
      return false;
    });
    w.GetQAction("Connect")->trigger();
    EXPECT_TRUE(WaitUntil([&] { return boxSeen && EndedDisconnected(w); })) << c.email;
    driver_.SetHandler(nullptr);
    EXPECT_FALSE(logOutOffered) << c.email;
    EXPECT_EQ(w.GetUserSession()->userProfiles_.username, c.email);
    EXPECT_TRUE(AllProxiesOff()) << c.email;
    EXPECT_EQ(TrayEntries(w), kDisconnectedMenu) << c.email;
    system_->SetFault("/open/pc/sync-nodes", "");
  }
}

// "Disconnect" or "Log Out" while a node attempt awaits its probe ends that attempt: the node
// must not be connected afterwards. (A walk after a sync that ended an expiry runs without the
// "Connecting" box, so the tray is usable while it runs.)
TEST_F(ClientFlow, DisconnectOrLogOutEndsAPendingNodeAttempt) {
  for (const char* entry : {"Disconnect", "Log Out"}) {
    window_.reset();
    uitest::ResetSettings();
    MainWindow& w = Start("user1@tavrin.test");
    ASSERT_TRUE(WaitConnected(w, "Japan")) << entry;
    w.GetQAction("Disconnect")->trigger();
    const std::vector<tavrinvpn::ProxyProfile> profiles = w.GetUserSession()->GetProxyProfiles();
    ASSERT_FALSE(profiles.empty());
    // A walk in state 2 without the box, as the sync that ends an expiry starts it.
    w.GetUserSession()->state_ = tavrinvpn::kSessionConnected;
    w.DoConnectProxy(0, profiles);  // the probe reports through the event loop
    w.GetQAction(entry)->trigger();
    uitest::Spin(4000);  // longer than a probe may take to report
    EXPECT_TRUE(AllProxiesOff()) << entry;
    EXPECT_NE(State(w), tavrinvpn::kSessionConnected) << entry;
    EXPECT_EQ(TrayEntries(w), std::string(entry) == "Log Out" ? kLogoutMenu : kDisconnectedMenu)
        << entry;
  }
}

// The processes whose parent is `pid`.
std::vector<qint64> ChildrenOf(qint64 pid) {
  std::vector<qint64> out;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool number = false;
    const qint64 child = entry.toLongLong(&number);
    if (!number) continue;
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    // pid (comm) state ppid ...: the command may hold blanks, so read after its ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1].toLongLong() == pid) out.push_back(child);
  }
  return out;
}

bool Alive(qint64 pid) {
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

// The shipped client, logged in from its stored credentials and connected, stops its cores and
// switches the system proxy off when it gets SIGTERM, and exits with 0.
TEST_F(ClientFlow, SigtermToAConnectedClientStopsCoresAndProxy) {
  QTemporaryDir home;
  QDir().mkpath(home.path());
  const std::string key = tavrinvpn::ConfigBase().security_map.at("encrypt.key.test");
  QFile settings(home.path() + "/tavrin-vpn.dat");
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(QByteArray::fromStdString(tavrinvpn::StringEncrypt(
      R"({"username":"user1@tavrin.test","password":"583016","country_code":"JP"})", key)));
  settings.close();

  QProcess client;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home.path());
  env.insert("TMPDIR", home.path());
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::ForwardedChannels);
  client.start(QString(TAVRIN_TEST_MACOS_DIR) + "/TavrinVPN", QStringList{});
  ASSERT_TRUE(client.waitForStarted(10000));
  ASSERT_TRUE(WaitUntil([&] { return ProxyOn("web", 10077) && ProxyOn("socks", 12377); }, 90000))
      << "the client did not connect";
  std::vector<qint64> cores;
  ASSERT_TRUE(WaitUntil([&] {
    cores = ChildrenOf(client.processId());
    return !cores.empty();
  }, 10000));
  // The "Connected" box closes itself; the signal is watched once the event loop runs.
  uitest::Spin(5000);

  ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
  ASSERT_TRUE(client.waitForFinished(60000));
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(client.exitCode(), 0);
  EXPECT_TRUE(AllProxiesOff());
  EXPECT_TRUE(WaitUntil([&] {
    for (qint64 core : cores) {
      if (Alive(core)) return false;
    }
    return true;
  }, 10000)) << "a core outlived the client";
}

// The cores the client starts, as the core stand-ins record them while the guard lives.
class CoreStarts {
 public:
  CoreStarts() { qputenv("TAVRIN_STANDIN_RECORD_DIR", QFile::encodeName(dir_.path())); }
  ~CoreStarts() { qunsetenv("TAVRIN_STANDIN_RECORD_DIR"); }
  CoreStarts(const CoreStarts&) = delete;
  CoreStarts& operator=(const CoreStarts&) = delete;
  // One "NAME PID" line per start, in start order.
  std::vector<std::string> Lines() const {
    QFile log(dir_.filePath("starts.log"));
    std::vector<std::string> out;
    if (!log.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : log.readAll().split('\n')) {
      if (!line.isEmpty()) out.push_back(line.toStdString());
    }
    return out;
  }

 private:
  QTemporaryDir dir_;
};

bool SawConnectedBox(const DialogDriver& driver, size_t from) {
  for (size_t i = from; i < driver.seen.size(); ++i) {
    if (driver.seen[i].type == tavrinvpn::kMessageDlgConnected) return true;
  }
  return false;
}

// A walk that connects nothing ends with an error box while the tray is off, so that nothing
// chosen from the tray runs inside the box; then the tray is back, truthfully disconnected. An
// "ss" account in TUN mode has no node with a TUN core: none of its cores starts, nothing reports
// "Connected", and the box names the way out.
TEST_F(ClientFlow, AWalkThatConnectsNothingEndsWithItsBoxAndTheTrayOff) {
  struct Case {
    const char* mode;
    const char* fault;  // of the sync request
    const char* box;
  };
  for (const Case& c : {Case{"Global Mode", "closed-peers", kNoNodeConnected},
                        Case{"TUN Mode", "", kNoTunNode}}) {
    window_.reset();
    uitest::ResetSettings();
    system_->SetFault("/open/pc/sync-nodes", "");
    MainWindow& w = Start("user1@tavrin.test");
    ASSERT_TRUE(WaitConnected(w, "Japan")) << c.mode;
    w.GetQAction("Disconnect")->trigger();
    w.GetQAction(c.mode)->trigger();  // while disconnected only the choice is saved
    system_->SetFault("/open/pc/sync-nodes", c.fault);

    CoreStarts cores;
    const size_t seenBefore = driver_.seen.size();
    bool boxSeen = false;
    std::vector<std::string> enabledDuringBox;
    driver_.SetHandler([&](QWidget*, const uitest::SeenDialog& d) {
      if (d.text == c.box && !boxSeen) {
        boxSeen = true;
        EXPECT_TRUE(d.errorIcon) << c.mode;
        for (const auto& entry : w.GetQActionsAll()) {
          if (entry.second->isVisible() && entry.second->isEnabled()) {
            enabledDuringBox.push_back(entry.first);
          }
        }
      }
      return false;
    });
    w.GetQAction("Connect")->trigger();
    EXPECT_TRUE(WaitUntil([&] { return boxSeen && EndedDisconnected(w); })) << c.mode;
    driver_.SetHandler(nullptr);
    EXPECT_EQ(enabledDuringBox, std::vector<std::string>{}) << c.mode;
    EXPECT_FALSE(SawConnectedBox(driver_, seenBefore)) << c.mode;
    EXPECT_TRUE(w.GetQAction(c.mode)->isChecked()) << c.mode;
    EXPECT_TRUE(AllProxiesOff()) << c.mode;
    EXPECT_EQ(TrayEntries(w), kDisconnectedMenu) << c.mode;
    if (std::string(c.mode) == "TUN Mode") {
      EXPECT_EQ(cores.Lines(), std::vector<std::string>{}) << "no core may run in TUN mode";
    }
    system_->SetFault("/open/pc/sync-nodes", "");
  }
}

// The node list comes from the service and may be long. In TUN mode a walk over many nodes
// without a TUN core passes them all over and ends disconnected, with no core started.
TEST_F(ClientFlow, TunModePassesOverAServiceLongListOfNodesWithoutATunCore) {
  MainWindow& w = Start("user1@tavrin.test");
  ASSERT_TRUE(WaitConnected(w, "Japan"));
  w.GetQAction("Disconnect")->trigger();
  w.GetQAction("TUN Mode")->trigger();  // while disconnected only the choice is saved
  const std::vector<tavrinvpn::ProxyProfile> some = w.GetUserSession()->GetProxyProfiles();
  ASSERT_FALSE(some.empty());
  std::vector<tavrinvpn::ProxyProfile> many;
  while (many.size() < 20000) many.insert(many.end(), some.begin(), some.end());

  CoreStarts cores;
  // A walk in state 2 without the box, as the sync that ends an expiry starts it.
  w.GetUserSession()->state_ = tavrinvpn::kSessionConnected;
  w.DoConnectProxy(0, many);
  EXPECT_EQ(State(w), tavrinvpn::kSessionDisconnected);
  EXPECT_EQ(cores.Lines(), std::vector<std::string>{});
  EXPECT_TRUE(AllProxiesOff());
  EXPECT_EQ(TrayEntries(w), kDisconnectedMenu);
}

// A trojan account has the TUN core: TUN mode connects through the helper and leaves the system
// proxies alone.
TEST_F(ClientFlow, TunModeConnectsATrojanAccountThroughTheTunCore) {
  MainWindow& w = Start("trojan@tavrin.test");
  ASSERT_TRUE(WaitConnected(w, "Japan"));
  const size_t seenBefore = driver_.seen.size();
  w.GetQAction("TUN Mode")->trigger();
  ASSERT_TRUE(WaitUntil([&] {
    return State(w) == tavrinvpn::kSessionConnected && SawConnectedBox(driver_, seenBefore) &&
           DialogDriver::VisibleConnecting() == nullptr;
  }));
  EXPECT_TRUE(driver_.Saw("Connected! (Japan)"));
  EXPECT_EQ(ActionText(w, "Connected"), "Connected(Japan)");
  EXPECT_TRUE(w.GetQAction("TUN Mode")->isChecked());
  EXPECT_TRUE(AllProxiesOff());
}

// A location chosen while the "Connected" box is up connects again inside the box's loop; once
// the box has closed, the tray names the location actually connected, not the one of the box.
TEST_F(ClientFlow, LocationChosenDuringTheConnectedBoxIsTheOneTheTrayNames) {
  MainWindow& w = Start("user1@tavrin.test");
  ASSERT_TRUE(WaitConnected(w, "Japan"));
  w.GetQAction("Disconnect")->trigger();
  bool switched = false;
  driver_.SetHandler([&](QWidget*, const uitest::SeenDialog& d) {
    if (d.text == "Connected. (Japan)" && !switched) {
      switched = true;
      CountryAction(w, "US")->trigger();
      return true;  // the Japan box closes itself after its 3 seconds
    }
    return false;
  });
  w.GetQAction("Connect")->trigger();
  ASSERT_TRUE(WaitUntil([&] {
    return switched && driver_.Saw("Connected. (United States)") &&
           DialogDriver::VisibleOfType(tavrinvpn::kMessageDlgConnected) == nullptr;
  }));
  driver_.SetHandler(nullptr);
  ASSERT_TRUE(WaitConnected(w, "United States"));
  EXPECT_TRUE(CountryAction(w, "US")->isChecked());
  EXPECT_EQ(TrayEntries(w)[0], "Connected(United States)");
}

// "Help" opens the manual below the website with one "/", whatever the stored address ends with.
TEST_F(ClientFlow, HelpOpensTheManualWithOneSlash) {
  UrlCatcher urls;
  MainWindow& w = Start("user1@tavrin.test");
  ASSERT_TRUE(WaitConnected(w, "Japan"));
  const std::string page = "/instructions.html#desktop-user-manual";
  struct Case {
    std::string stored;  // the session's website address; empty means the built-in one
    std::string opened;
  };
  const Case cases[] = {
      {"", "https://localhost:9443" + page},
      {"https://site.test", "https://site.test" + page},
      {"https://site.test/", "https://site.test" + page},
      {"https://site.test//", "https://site.test" + page},
      {"https://site.test/shop/", "https://site.test/shop" + page},
  };
  for (const Case& c : cases) {
    w.GetUserSession()->backupWebsiteUrl_ = c.stored;
    urls.urls.clear();
    w.GetQAction("Help")->trigger();
    ASSERT_EQ(urls.urls.size(), 1u) << c.stored;
    EXPECT_EQ(urls.urls[0], c.opened) << c.stored;
  }
}

}  // namespace

#include "main_window_test.moc"

/*
 * Tests how UserSession parses login replies and how it changes state, by reading and setting its
 * members directly. Each parser either returns an empty string and replaces the stored data, or
 * returns an error text for the user and leaves the earlier data untouched. The tests therefore
 * store a good value first, then check that it survives each refused input. The fixture needs
 * ApiTestEnv because the website and version checks use the loaded configuration.
 */
#include "user_session.h"

#include "api_test_env.h"
#include "config.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <string>

namespace tavrinvpn {
namespace {

QJsonDocument Doc(const std::string& json) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(json));
}

// Good elements used to seed state. The numeric device_os 4 is stored as the string "4", and a
// pnetStatus of -1 is accepted.
const char kDevice[] = R"({"device_id":"P1","device_name":"Phone","device_os":4})";
const char kLocation[] =
    R"({"id":7,"countryName":"Japan","countryCode":"JP","fnetStatus":1,"pnetStatus":-1})";

class LoginReplyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ApiTestEnv::Get().init_error, ""); }
  // The session is built with a null platform pointer; only the last test supplies a platform.
  UserSession session_{nullptr};
};

TEST_F(LoginReplyTest, OnlyJsonTrueMakesFlagsSet) {
  struct Case {
    const char* json;
    bool expected;
  };
  // Only a JSON boolean true sets the flags; the number 1, the string "true", a missing key and a
  // top-level array all leave them false. Each case first sets the flags to the opposite of the
  // expected value, so a pass proves the setter wrote them.
  for (const Case& c : {Case{R"({"isPaid":true,"enableMsAppStore":true})", true},
                        Case{R"({"isPaid":1,"enableMsAppStore":1})", false},
                        Case{R"({"isPaid":"true","enableMsAppStore":"true"})", false},
                        Case{R"({})", false}, Case{R"([true])", false}}) {
    session_.isPaidNetwork_ = !c.expected;
    session_.enableMsAppStore_ = !c.expected;
    session_.SetIsPaidNetwork(Doc(c.json));
    session_.SetEnableMsAppStore(Doc(c.json));
    EXPECT_EQ(session_.isPaidNetwork_, c.expected) << c.json;
    EXPECT_EQ(session_.enableMsAppStore_, c.expected) << c.json;
  }
}

TEST_F(LoginReplyTest, DeviceListRefusalsKeepPreviousDevices) {
  // One good device, P1, is stored first so each refused list can be checked against it.
  ASSERT_EQ(session_.MakeDevices(Doc(std::string(R"({"devices":[)") + kDevice + "]}")), "");
  struct Case {
    std::string json;
    std::string err;
  };
  // An empty list gives a longer message asking the user to log in from phones first, not an
  // "Error ..." code. An empty id, a non-string name, and an OS that is zero or a string are each
  // refused.
  const Case cases[] = {
      {R"({})", "Error devices"},
      {R"({"devices":{}})", "Error devices"},
      {R"({"devices":[]})",
       "Please log in from your phones first,\nthen connect from your computers."},
      {R"({"devices":[1]})", "Error devices"},
      {R"({"devices":[{"device_id":"","device_name":"n","device_os":4}]})", "Error device_id"},
      {R"({"devices":[{"device_id":"X","device_name":5,"device_os":4}]})", "Error device_name"},
      {R"({"devices":[{"device_id":"X","device_name":"n","device_os":0}]})", "Error device_os"},
      {R"({"devices":[{"device_id":"X","device_name":"n","device_os":"4"}]})", "Error device_os"},
      // A bad second element refuses the whole list, the good first one too.
      {std::string(R"({"devices":[)") + kDevice + R"(,{"device_id":"X"}]})", "Error device_name"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_.MakeDevices(Doc(c.json)), c.err) << c.json;
    // After every refusal the map still holds exactly P1 with OS "4", so a refused list never
    // updates part of it.
    ASSERT_EQ(session_.accountDevices_.size(), 1u);
    EXPECT_EQ(session_.accountDevices_.at("P1").device_os, "4");
  }
}

TEST_F(LoginReplyTest, RepeatedDeviceIdKeepsLaterElement) {
  std::map<std::string, BindDevice> devices;
  // The static overload fills the caller's map. Two elements with the same id leave one entry with
  // the later element's fields, and its OS 5 is stored as "5".
  ASSERT_EQ(UserSession::MakeDevices(
                devices,
                std::string(R"({"devices":[{"device_id":"A","device_name":"old","device_os":2},)") +
                    R"({"device_id":"A","device_name":"new","device_os":5}]})"),
            "");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices.at("A").device_name, "new");
  EXPECT_EQ(devices.at("A").device_os, "5");
}

TEST_F(LoginReplyTest, LocationListRefusalsKeepPreviousLocations) {
  // The numeric id 7 is stored as the string "7", and vip is false when the key is absent.
  ASSERT_EQ(session_.MakeCountries(Doc(std::string(R"({"countries":[)") + kLocation + "]}")), "");
  ASSERT_EQ(session_.countries_.size(), 1u);
  EXPECT_EQ(session_.countries_[0].id, "7");
  EXPECT_EQ(session_.countries_[0].pnetStatus, -1);
  EXPECT_FALSE(session_.countries_[0].vip);
  struct Case {
    std::string json;
    std::string err;
  };
  const std::string good = kLocation;
  // Swaps one field of the good location, so each case differs from it in just that field; the
  // text to replace must be present in the good location.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return R"({"countries":[)" + text + "]}";
  };
  // A zero id, an empty name, a numeric code, a zero fnetStatus and a fractional pnetStatus are
  // each refused.
  const Case cases[] = {
      {R"({"countries":"JP"})", "Error countries"},
      {R"({"countries":[]})", "No countries available,\nplease log in again."},
      {R"({"countries":[null]})", "Error countries"},
      {with(R"("id":7)", R"("id":0)"), "Error location id"},
      {with(R"("countryName":"Japan")", R"("countryName":"")"), "Error location name"},
      {with(R"("countryCode":"JP")", R"("countryCode":1)"), "Error location code"},
      {with(R"("fnetStatus":1)", R"("fnetStatus":0)"), "Error fnetStatus"},
      {with(R"("pnetStatus":-1)", R"("pnetStatus":1.5)"), "Error pnetStatus"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_.MakeCountries(Doc(c.json)), c.err) << c.json;
    ASSERT_EQ(session_.countries_.size(), 1u);
    EXPECT_EQ(session_.countries_[0].countryCode, "JP");
  }
}

TEST_F(LoginReplyTest, StatusMustBeExactlyNormalOrExpired) {
  struct Case {
    const char* json;
    const char* err;
    const char* status;
  };
  // The match is case-sensitive: "Normal" is refused but still copied out, while a missing or
  // non-string status sets the output to empty. The output starts as "x" to show it is written in
  // every case.
  for (const Case& c :
       {Case{R"({"status":"normal"})", "", "normal"},
        Case{R"({"status":"expired"})", "", "expired"},
        Case{R"({"status":"Normal"})", "Error status", "Normal"},
        Case{R"({"status":1})", "Error status", ""}, Case{R"({})", "Error status", ""}}) {
    std::string status = "x";
    EXPECT_EQ(UserSession::CheckStatus(Doc(c.json).object(), status), c.err) << c.json;
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(LoginReplyTest, ProtocolDefaultsToTrojan) {
  // An empty, missing or non-string defaultProtocol all fall back to "trojan".
  for (const char* json : {R"({"defaultProtocol":""})", R"({})", R"({"defaultProtocol":3})"}) {
    session_.SetProtocol(Doc(json).object());
    EXPECT_EQ(session_.protocol_, "trojan") << json;
  }
  session_.SetProtocol(Doc(R"({"defaultProtocol":"ss"})").object());
  EXPECT_EQ(session_.protocol_, "ss");
}

TEST_F(LoginReplyTest, LoginAndLogoutMoveStateAndCredentialsOnly) {
  session_.protocol_ = "ss";
  session_.phoneDeviceId_ = "P1";
  session_.isPaidNetwork_ = true;
  session_.expireTime_ = "01-02-2030";
  // With true as the second argument, Login puts the session in the expired state, and with false
  // in the connected state; both calls return true. Logout then clears the credentials and the
  // expiry time but keeps the protocol, the phone device id and the paid flag.
  EXPECT_TRUE(session_.Login(UserProfiles("u@x", "pw"), true));
  EXPECT_EQ(session_.state_, kSessionExpired);
  EXPECT_TRUE(session_.Login(UserProfiles("u@x", "pw"), false));
  EXPECT_EQ(session_.state_, kSessionConnected);
  EXPECT_EQ(session_.userProfiles_.username, "u@x");
  session_.Logout();
  EXPECT_EQ(session_.state_, kSessionLogout);
  EXPECT_EQ(session_.userProfiles_.username, "");
  EXPECT_EQ(session_.userProfiles_.password, "");
  EXPECT_EQ(session_.expireTime_, "");
  EXPECT_EQ(session_.protocol_, "ss");
  EXPECT_EQ(session_.phoneDeviceId_, "P1");
  EXPECT_TRUE(session_.isPaidNetwork_);
}

TEST_F(LoginReplyTest, WebsiteAddressComesFromUpgradeUrl) {
  struct Case {
    std::string upgradeUrl;
    std::string website;
    std::string storedHost;
  };
  // The website is the upgrade URL cut after its first path segment, or the bare host plus a
  // slash, and the host is saved as mobile_app_url. An empty URL falls back to a default address
  // and saves an empty host.
  const Case cases[] = {
      {"https://dl.tavrin.test/download/mac/client.dmg", "https://dl.tavrin.test/download/",
       "dl.tavrin.test"},
      {"https://dl.tavrin.test", "https://dl.tavrin.test/", "dl.tavrin.test"},
      {"", "https://localhost:9443/", ""},
  };
  for (const Case& c : cases) {
    // Saving "before" first proves that each call overwrites mobile_app_url, even with an empty
    // host.
    Config::config_file_->SaveMobileAppURL("before");
    session_.SetBackupWebsiteURL(c.upgradeUrl);
    EXPECT_EQ(session_.GetBackupWebsiteURL(), c.website) << c.upgradeUrl;
    EXPECT_EQ(Config::config_file_->GetStr("mobile_app_url"), c.storedHost) << c.upgradeUrl;
  }
}

TEST_F(LoginReplyTest, UpgradeIsNeededOnlyForNewerServiceVersion) {
  // deskVersion_ starts at the configured 1.8.0-29. Raising it to 1.8.1-0 makes NeedUpgrade true,
  // and lowering it to 1.0.0-8 makes it false, so an equal or older value never asks for an
  // upgrade.
  EXPECT_EQ(session_.deskVersion_, "1.8.0-29");
  EXPECT_FALSE(session_.NeedUpgrade());
  session_.deskVersion_ = "1.8.1-0";
  EXPECT_TRUE(session_.NeedUpgrade());
  session_.deskVersion_ = "1.0.0-8";
  EXPECT_FALSE(session_.NeedUpgrade());
}

// A platform layer that answers with a chosen device and counts the questions.
class DevicePlatform : public OsUtil {
 public:
  BindDevice GetLocalDevice() override {
    // Counts every call so the test can see when the session stops asking.
    ++asked;
    return device;
  }
  void SetSocksProxyAgent(bool, int) override {}
  void SetWebProxyAgent(bool, int) override {}
  std::string GetBridge() override { return ""; }
  std::string GetTunnel() override { return ""; }
  std::string GetObfs() override { return ""; }

  BindDevice device;
  int asked = 0;
};

TEST_F(LoginReplyTest, LocalDeviceIsAskedUntilThePlatformKnowsIt) {
  auto platform = std::make_shared<DevicePlatform>();
  UserSession session(platform);
  // local_device_ is static and shared by every session, so it is reset before and after this
  // test.
  UserSession::local_device_ = BindDevice();
  // While the platform gives an empty id, each call asks it again. Once MAC-1 is returned it is
  // cached in the static, so a new session gets MAC-1 instead of MAC-2 and the count stays at 3.
  EXPECT_EQ(session.GetLocalDevice().device_id, "");
  EXPECT_EQ(session.GetLocalDevice().device_id, "");
  EXPECT_EQ(platform->asked, 2);
  platform->device = BindDevice("MAC-1", "Test Mac", "4");
  EXPECT_EQ(session.GetLocalDevice().device_name, "Test Mac");
  platform->device = BindDevice("MAC-2", "Other", "5");
  const BindDevice device = UserSession(platform).GetLocalDevice();
  EXPECT_EQ(device.device_id, "MAC-1");
  EXPECT_EQ(device.device_os, "4");
  EXPECT_EQ(platform->asked, 3);
  UserSession::local_device_ = BindDevice();
}

}  // namespace
}  // namespace tavrinvpn

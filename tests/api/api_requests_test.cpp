/*
 * Checks the request-body builders and the sync reply-code helpers. Most checks compare the exact
 * output string, so key order, spacing and whether a value is a number or a string are all fixed
 * byte for byte. The escaping test instead parses the body with Qt's JSON reader and compares
 * values, so it does not depend on how each escape is spelled.
 */
#include "api_requests.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace tavrinvpn {
namespace {

TEST(ApiRequests, LoginBodyHasKeysInOrderAndBareOsCode) {
  // The OS code is passed as the string "4" but must come out as the bare number 4, with the
  // device fields first and the password last.
  EXPECT_EQ(MakePostJsonLogin(BindDevice("D-1", "Ana's Mac", "4"), "u1@x.test", "pw", "1.8.0-29"),
            R"({"device_id":"D-1","device_name":"Ana's Mac","device_os":4,)"
            R"("desk_version":"1.8.0-29","email":"u1@x.test","password":"pw"})");
}

TEST(ApiRequests, LoginBodyEscapesEveryText) {
  // The password mixes a quote, a backslash, a newline, a tab, a control byte and a two-byte UTF-8
  // character; the parse round trip must give it back unchanged.
  const std::string password = "a\"b\\c\n\t\x01\xc3\xa9";
  const std::string body =
      MakePostJsonLogin(BindDevice("i\"d", "n\\m", "4"), "e\"@x", password, "");
  QJsonParseError error;
  const QJsonObject object =
      QJsonDocument::fromJson(QByteArray::fromStdString(body), &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << body;
  EXPECT_EQ(object.value("password").toString().toStdString(), password);
  EXPECT_EQ(object.value("device_id").toString(), "i\"d");
  EXPECT_EQ(object.value("device_name").toString(), "n\\m");
  EXPECT_EQ(object.value("email").toString(), "e\"@x");
  // An empty version is still written, as a key with an empty string.
  EXPECT_EQ(object.value("desk_version").toString(), "");
  EXPECT_EQ(object.value("device_os").toInt(), 4);
}

TEST(ApiRequests, SyncBodyHasKeysInOrder) {
  // With the two trailing arguments left out, the local continent and country codes are written as
  // empty strings. The phone id is written before the desk id although it is passed after it.
  EXPECT_EQ(MakePostJsonSync("trojan", "4", "D", "P", "u1", "1.8.0-29", "JP"),
            R"({"protocol":"trojan","device_id_phone":"P","device_id_desk":"D",)"
            R"("device_os_desk":4,"desk_version":"1.8.0-29","email":"u1",)"
            R"("target_country_code":"JP","local_continent_code":"","local_country_code":""})");
  EXPECT_EQ(MakePostJsonSync("ss", "4", "D", "P", "u\"1", "1.8.0-29", "", "EU", "DE"),
            R"({"protocol":"ss","device_id_phone":"P","device_id_desk":"D",)"
            R"("device_os_desk":4,"desk_version":"1.8.0-29","email":"u\"1",)"
            R"("target_country_code":"","local_continent_code":"EU","local_country_code":"DE"})");
}

TEST(ApiRequests, LogoutBodyHasOneBlankAfterColon) {
  // Unlike the other builders, this one uses a camelCase key and a space after the colon, so only
  // an exact match guards it.
  EXPECT_EQ(MakePostJsonLogout("D-1"), R"({"deviceId": "D-1"})");
}

TEST(ApiRequests, SyncCodesDecideWhetherReplyGoesOn) {
  // Code 0 and code 501 go on whatever the text, while 200 with "Error ip" stops; of 501, 200 and
  // 500, only 501 counts as a logout code.
  EXPECT_TRUE(NeedGoOnDoingSync(0, ""));
  EXPECT_TRUE(NeedGoOnDoingSync(501, "You've been kicked out!"));
  EXPECT_TRUE(NeedGoOnDoingSync(501, ""));
  EXPECT_FALSE(NeedGoOnDoingSync(200, "Error ip"));
  EXPECT_TRUE(IsLogoutCodeWhenSync(501));
  EXPECT_FALSE(IsLogoutCodeWhenSync(200));
  EXPECT_FALSE(IsLogoutCodeWhenSync(500));
}

}  // namespace
}  // namespace tavrinvpn

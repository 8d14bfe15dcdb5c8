#include "json_text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>

namespace tavrinvpn {
namespace {

// Whatever a text holds, the quoted form must parse back to exactly that text, so a value from
// the service or the user can never break out of its place in a request or a core configuration.
TEST(JsonText, QuotedTextsParseBackToThemselves) {
  const std::string cases[] = {
      "",
      "plain",
      "quote\" and backslash\\",
      "line\nbreak\rtab\tform\fback\b",
      std::string("nul\0byte", 8),
      "\x01\x1f control",
      "\",\"injected\":\"x",
      "utf-8 \xc3\xa9\xe6\x97\xa5",
  };
  for (const std::string& text : cases) {
    const std::string doc = "{\"v\":" + JsonQuote(text) + "}";
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(QByteArray::fromStdString(doc), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << doc;
    EXPECT_EQ(parsed.object().size(), 1) << doc;
    EXPECT_EQ(parsed.object().value("v").toString().toStdString(), text) << doc;
  }
}

TEST(JsonText, EscapeLeavesOutTheQuotes) {
  EXPECT_EQ(JsonEscape("a\"b"), "a\\\"b");
  EXPECT_EQ(JsonQuote("a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(JsonEscape(std::string("\x01", 1)), "\\u0001");
}

}  // namespace
}  // namespace tavrinvpn

#include "base64.h"
#include "scramble.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace tavrinvpn {
namespace {

// The service stand-in makes node stamps with its own copy of the obscuring routine; the
// client's side must recover every node key from them. A key that already reads as base64 is
// carried as its decoded bytes.
TEST(Stamp, ServiceStampsGiveNodeKeysBack) {
  const std::vector<std::string> keys = {"node-Zq7!pass w0rd",
                                         "abc",
                                         "abcd",
                                         "abcde",
                                         "p\xc3\xa4ss-\xe2\x82\xac",
                                         std::string(255, 'k'),
                                         "tab-free:;=#\"\\"};
  QStringList args = {QString(TAVRIN_TEST_STANDIN_DIR) + "/service/obscure.py",
                      QString(TAVRIN_TEST_SOURCE_DIR) + "/deploy/deployment.json"};
  for (const std::string& key : keys) args << QString::fromStdString(key);
  QProcess python;
  python.start("/usr/bin/python3", args);
  ASSERT_TRUE(python.waitForFinished(30000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QStringList stamps =
      QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(stamps.size(), static_cast<int>(keys.size()));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string stamp = stamps[static_cast<int>(i)].toStdString();
    ASSERT_TRUE(IsBase64Str(stamp));
    const std::string gfcText = Base64Decode(stamp);
    EXPECT_GE(gfcText.size(), 200u);
    char key[1024] = {};
    StrUnObscure(gfcText.c_str(), key);
    EXPECT_EQ(std::string(key), IsBase64Str(keys[i]) ? Base64Decode(keys[i]) : keys[i]);
  }
}

}  // namespace
}  // namespace tavrinvpn

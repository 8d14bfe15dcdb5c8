#include "config_file.h"

#include "base64.h"
#include "qt_app.h"
#include "run_program.h"
#include "temp_home.h"

#include "deployment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <string>

namespace tavrinvpn {
namespace {

const std::string kKey = "qR4m.ZX%hT71c";
// The first eight bytes of the key, as the command line wants them.
const QString kKeyHex = "7152346d2e5a5825";

QByteArray OpensslDes(const QByteArray& input, bool encrypt) {
  QStringList args = {"enc", "-des-ecb", "-nopad", "-K", kKeyHex,
                      // Single DES lives in OpenSSL 3's legacy provider.
                      "-provider", "legacy", "-provider", "default"};
  if (!encrypt) args << "-d";
  return RunProgram("openssl", args, input);
}

QByteArray ZeroFill(QByteArray bytes) {
  while (bytes.size() % 8 != 0) bytes.append('\0');
  return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureQtApp(); }

  QString SettingsPath() const { return home_.File("tavrin-vpn.dat"); }

  std::unique_ptr<ConfigFile> Open(const std::string& key = kKey) {
    auto file = std::make_unique<ConfigFile>(key);
    std::string err = "untouched";
    EXPECT_TRUE(file->Init(err));
    EXPECT_EQ(err, "");
    return file;
  }

  // The JSON that the file on disk holds, deciphered here with the C++ routine.
  QJsonObject OnDisk() {
    std::string json = StringDecrypt(ReadFile(SettingsPath()).toStdString(), kKey);
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
  }

  TempHome home_;
};

TEST_F(ConfigFileTest, ReadsAFileEncipheredWithTheOpensslCommandLine) {
  const QByteArray json =
      R"({"username":"user@example.org","password":"p\u00e4ss w","country_code":" DE ",)"
      R"("proxy_mode":"2","node_servers":"127.0.1.1,,127.0.1.2,","version":"7"})";
  QByteArray cipher = OpensslDes(ZeroFill(json), true);
  ASSERT_FALSE(cipher.isEmpty());
  WriteFile(SettingsPath(), cipher.toBase64());

  auto file = Open();
  EXPECT_EQ(file->GetUsername(), "user@example.org");
  EXPECT_EQ(file->GetPassword(), "p\xc3\xa4ss w");
  EXPECT_EQ(file->GetCountryCode(), "DE");
  EXPECT_EQ(file->GetProxyMode(), kProxyModeTun);
  EXPECT_EQ(file->GetNodeServers(), QStringList({"127.0.1.1", "127.0.1.2"}));
  EXPECT_EQ(file->GetVersion(), "7");
}

TEST_F(ConfigFileTest, SavesAFileTheOpensslCommandLineDeciphers) {
  auto file = Open();
  ASSERT_TRUE(file->SaveUsernamePassword("user@example.org", "secret"));
  ASSERT_TRUE(file->SaveProxyMode(kProxyModeAuto));
  ASSERT_TRUE(file->SaveWebServers({"127.0.0.1", "127.0.0.2"}));

  QByteArray line = ReadFile(SettingsPath());
  EXPECT_FALSE(line.contains('\n'));
  QByteArray plain = OpensslDes(QByteArray::fromBase64(line), false);
  ASSERT_EQ(plain.size() % 8, 0);
  int end = plain.indexOf('\0');
  QByteArray json = end < 0 ? plain : plain.left(end);
  EXPECT_TRUE(plain.mid(json.size()).count('\0') == plain.size() - json.size());
  QJsonObject obj = QJsonDocument::fromJson(json).object();
  EXPECT_EQ(obj.value("username").toString(), "user@example.org");
  EXPECT_EQ(obj.value("password").toString(), "secret");
  EXPECT_EQ(obj.value("proxy_mode").toString(), "0");
  EXPECT_EQ(obj.value("web_servers").toString(), "127.0.0.1,127.0.0.2");
  EXPECT_EQ(QJsonDocument(obj).toJson(QJsonDocument::Compact), json);
}

TEST(StringEncrypt, AddsABlockOnlyForAPartialOne) {
  EXPECT_EQ(StringEncrypt("", kKey), "");
  EXPECT_EQ(StringDecrypt("", kKey), "");
  EXPECT_EQ(Base64Decode(StringEncrypt("12345678", kKey)).size(), 8u);
  EXPECT_EQ(Base64Decode(StringEncrypt("123456789", kKey)).size(), 16u);
  EXPECT_EQ(Base64Decode(StringEncrypt(std::string(16, 'x'), kKey)).size(), 16u);
  EXPECT_EQ(StringDecrypt(StringEncrypt("123456789", kKey), kKey), "123456789");
}

TEST(StringEncrypt, UsesOnlyTheFirstEightKeyBytesZeroFilled) {
  EXPECT_EQ(StringEncrypt("some text", "12345678abc"), StringEncrypt("some text", "12345678xyz"));
  EXPECT_EQ(StringEncrypt("some text", "abcde"),
            StringEncrypt("some text", std::string("abcde\0\0\0", 8)));
  EXPECT_NE(StringEncrypt("some text", "abcde"), StringEncrypt("some text", "abcdf"));
}

TEST(StringDecrypt, ThrowsTheBase64ErrorOnMalformedText) {
  EXPECT_THROW(StringDecrypt("abc", kKey), std::string);
  EXPECT_THROW(StringDecrypt("ab c", kKey), std::string);
}

TEST_F(ConfigFileTest, MissingFileGivesEveryDefault) {
  auto file = Open();
  EXPECT_EQ(file->GetUsername(), "");
  EXPECT_EQ(file->GetPassword(), "");
  EXPECT_TRUE(file->GetNodeServers().isEmpty());
  EXPECT_TRUE(file->GetWebServers().isEmpty());
  EXPECT_EQ(file->GetCountryCode(), "QZ");
  EXPECT_EQ(file->GetMobileAppURL(), deployment::kProductWebHost);
  EXPECT_EQ(file->GetProxyMode(), kProxyModeGlobal);
  EXPECT_EQ(file->GetVersion(), "");
  EXPECT_FALSE(QFile::exists(SettingsPath()));
  EXPECT_EQ(ConfigFile::GetConfigPath(), SettingsPath());
}

TEST_F(ConfigFileTest, TrimsCodesAndHostsButOnlyDefaultsForEmptyText) {
  auto file = Open();
  ASSERT_TRUE(file->SaveCountryCode("  DE \t"));
  ASSERT_TRUE(file->SaveMobileAppURL(" www.example.org "));
  EXPECT_EQ(file->GetCountryCode(), "DE");
  EXPECT_EQ(file->GetMobileAppURL(), "www.example.org");
  ASSERT_TRUE(file->SaveCountryCode("   "));
  ASSERT_TRUE(file->SaveMobileAppURL("  "));
  EXPECT_EQ(file->GetCountryCode(), "");
  EXPECT_EQ(file->GetMobileAppURL(), "");
  ASSERT_TRUE(file->SaveCountryCode(""));
  EXPECT_EQ(file->GetCountryCode(), "QZ");
}

TEST_F(ConfigFileTest, ServerListsDropEmptyParts) {
  auto file = Open();
  ASSERT_TRUE(file->SaveNodeServers({"a", "", "b", ""}));
  EXPECT_EQ(OnDisk().value("node_servers").toString(), "a,,b,");
  EXPECT_EQ(file->GetNodeServers(), QStringList({"a", "b"}));
  ASSERT_TRUE(file->SaveWebServers({"A", "a"}));
  EXPECT_EQ(file->GetWebServers(), QStringList({"A", "a"}));
}

TEST_F(ConfigFileTest, ProxyModeIsStoredAsTextAndReadLeniently) {
  auto file = Open();
  ASSERT_TRUE(file->SaveProxyMode(kProxyModeTun));
  EXPECT_EQ(OnDisk().value("proxy_mode"), QJsonValue("2"));
  EXPECT_EQ(file->GetProxyMode(), kProxyModeTun);

  struct Case {
    QJsonValue stored;
    int expected;
  };
  const Case cases[] = {
      {QJsonValue(2), 1},     {QJsonValue("0"), 0},   {QJsonValue(" 2"), 2},
      {QJsonValue("2x"), 2},  {QJsonValue("abc"), 1}, {QJsonValue("x2"), 1},
      {QJsonValue(""), 1},    {QJsonValue("-"), 1},   {QJsonValue("99999999999"), 1},
      {QJsonValue(" \t"), 1}, {QJsonValue("+0"), 0},
      // Numbers that are no mode read as the default one.
      {QJsonValue("5"), 1},   {QJsonValue("-1"), 1},  {QJsonValue("3"), 1},
      {QJsonValue("2147483647"), 1}, {QJsonValue("-2147483648"), 1},
  };
  for (const Case& c : cases) {
    QJsonObject obj;
    obj.insert("proxy_mode", c.stored);
    WriteFile(SettingsPath(),
              QByteArray::fromStdString(StringEncrypt(
                  QJsonDocument(obj).toJson(QJsonDocument::Compact).toStdString(), kKey)));
    EXPECT_EQ(Open()->GetProxyMode(), c.expected) << QJsonDocument(obj).toJson().toStdString();
  }
}

TEST_F(ConfigFileTest, KeepsKeysThatNoGetterNames) {
  QJsonObject obj{{"future_key", "kept"}, {"username", "old"}};
  WriteFile(SettingsPath(),
            QByteArray::fromStdString(StringEncrypt(
                QJsonDocument(obj).toJson(QJsonDocument::Compact).toStdString(), kKey)));
  auto file = Open();
  ASSERT_TRUE(file->SaveUsernamePassword("new", "pw"));
  EXPECT_EQ(OnDisk().value("future_key").toString(), "kept");
  EXPECT_EQ(OnDisk().value("username").toString(), "new");
}

TEST_F(ConfigFileTest, ReadsOnlyTheFirstLineAndWritesOne) {
  std::string line = StringEncrypt(R"({"username":"first"})", kKey);
  WriteFile(SettingsPath(), QByteArray::fromStdString(line) + "\n" +
                                QByteArray::fromStdString(StringEncrypt("{}", kKey)) + "\n");
  auto file = Open();
  EXPECT_EQ(file->GetUsername(), "first");
  ASSERT_TRUE(file->SaveVersion("2"));
  EXPECT_FALSE(ReadFile(SettingsPath()).contains('\n'));
}

TEST_F(ConfigFileTest, UnreadableContentGivesAnEmptyDocumentThatTheNextSaveReplaces) {
  const QByteArray contents[] = {
      "not base64 at all!",
      QByteArray::fromStdString(StringEncrypt(R"({"username":"x"})", "another key")),
      QByteArray::fromStdString(StringEncrypt("[1,2]", kKey)),
      "",
  };
  for (const QByteArray& content : contents) {
    WriteFile(SettingsPath(), content);
    auto file = Open();
    EXPECT_EQ(file->GetUsername(), "") << content.toStdString();
    ASSERT_TRUE(file->SaveVersion("3"));
    EXPECT_EQ(OnDisk().value("version").toString(), "3");
    EXPECT_EQ(Open()->GetVersion(), "3");
  }
}

TEST_F(ConfigFileTest, SaveReportsFailureWhenTheFileCannotBeWritten) {
  // A directory where the file should be: nothing can be written there.
  ASSERT_TRUE(QDir().mkpath(SettingsPath()));
  auto file = Open();
  EXPECT_FALSE(file->SaveUsernamePassword("user", "pw"));
  // Memory holds the new value even though the disk does not.
  EXPECT_EQ(file->GetUsername(), "user");
  EXPECT_TRUE(QFileInfo(SettingsPath()).isDir());
  EXPECT_EQ(QDir(home_.Path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST(ConfigFile, SaveReportsFailureWhenTheFolderIsMissing) {
  EnsureQtApp();
  TempHome home;
  qputenv("HOME", QFile::encodeName(home.File("missing/folder")));
  ConfigFile file(kKey);
  std::string err;
  ASSERT_TRUE(file.Init(err));
  EXPECT_FALSE(file.SaveCountryCode("DE"));
  EXPECT_EQ(file.GetCountryCode(), "DE");
}

// Limits the size of files this process may write, for the scope of the object.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_;
  void (*old_handler_)(int);
};

TEST_F(ConfigFileTest, AFailedWriteLeavesTheOldFileWhole) {
  auto file = Open();
  ASSERT_TRUE(file->SaveUsernamePassword("user@example.org", "secret"));
  const QByteArray before = ReadFile(SettingsPath());
  {
    FileSizeLimit limit(16);
    EXPECT_FALSE(file->SaveVersion(std::string(200, 'v')));
  }
  EXPECT_EQ(ReadFile(SettingsPath()), before);
  EXPECT_EQ(Open()->GetUsername(), "user@example.org");
  EXPECT_EQ(file->GetVersion(), std::string(200, 'v'));
  // Nothing is left behind beside the settings file.
  EXPECT_EQ(QDir(home_.Path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"tavrin-vpn.dat"}));
}

TEST_F(ConfigFileTest, RenameTestAnswersForMissingFiles) {
  ConfigFile file(kKey);
  EXPECT_FALSE(file.IsFileCanReadWrite(false));
  EXPECT_TRUE(file.IsFileCanReadWrite(true));
  WriteFile(SettingsPath(), "x");
  EXPECT_TRUE(file.IsFileCanReadWrite(false));
  EXPECT_TRUE(QFile::exists(SettingsPath()));
  EXPECT_FALSE(QFile::exists(SettingsPath() + ".lock"));
}

TEST_F(ConfigFileTest, SettingsLeftUnderTheLockNameAreRecovered) {
  WriteFile(SettingsPath() + ".lock",
            QByteArray::fromStdString(StringEncrypt(R"({"username":"kept"})", kKey)));
  auto file = Open();
  EXPECT_EQ(file->GetUsername(), "kept");
  EXPECT_TRUE(QFile::exists(SettingsPath()));
  EXPECT_FALSE(QFile::exists(SettingsPath() + ".lock"));
  EXPECT_TRUE(file->SaveVersion("1"));
}

TEST_F(ConfigFileTest, AStaleLockFileDoesNotLockTheSettingsOut) {
  WriteFile(SettingsPath(),
            QByteArray::fromStdString(StringEncrypt(R"({"username":"current"})", kKey)));
  WriteFile(SettingsPath() + ".lock", "stale");
  auto file = Open();
  EXPECT_EQ(file->GetUsername(), "current");
  EXPECT_TRUE(file->SaveVersion("5"));
  EXPECT_EQ(OnDisk().value("version").toString(), "5");
  EXPECT_FALSE(QFile::exists(SettingsPath() + ".lock"));
}

TEST_F(ConfigFileTest, FailedRenameTestMeansNothingIsReadOrWritten) {
  const QByteArray content =
      QByteArray::fromStdString(StringEncrypt(R"({"username":"on disk"})", kKey));
  WriteFile(SettingsPath(), content);
  // A folder with content under the lock name cannot be replaced by the file.
  ASSERT_TRUE(QDir().mkpath(SettingsPath() + ".lock/inner"));
  auto file = Open();
  EXPECT_EQ(file->GetUsername(), "");
  EXPECT_FALSE(file->SaveVersion("1"));
  EXPECT_EQ(ReadFile(SettingsPath()), content);
}

}  // namespace
}  // namespace tavrinvpn

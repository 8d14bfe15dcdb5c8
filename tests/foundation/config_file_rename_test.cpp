// The settings file's rename test, with the rename back made to fail. This program replaces
// the C library's rename() with a wrapper that can refuse renames away from the lock name.
#include "config_file.h"

#include "qt_app.h"
#include "temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

bool fail_rename_back = false;

bool EndsWith(const char* text, const char* suffix) {
  size_t n = std::strlen(text);
  size_t m = std::strlen(suffix);
  return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using RenameFn = int (*)(const char*, const char*);
  static RenameFn real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
  if (fail_rename_back && EndsWith(from, ".lock")) {
    errno = EACCES;
    return -1;
  }
  return real(from, to);
}

namespace tavrinvpn {
namespace {

TEST(ConfigFileRenameBack, AFailedRenameBackIsReportedAndRecoveredLater) {
  EnsureQtApp();
  TempHome home;
  const std::string key = "qR4m.ZX%hT71c";
  const QString path = home.File("tavrin-vpn.dat");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(StringEncrypt(R"({"username":"kept"})", key)));
  }

  ConfigFile file(key);
  fail_rename_back = true;
  EXPECT_FALSE(file.IsFileCanReadWrite(false));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(QFile::exists(path + ".lock"));
  EXPECT_FALSE(file.Save());
  fail_rename_back = false;

  // The next start finds the settings under the lock name and takes them back.
  ConfigFile later(key);
  std::string err;
  ASSERT_TRUE(later.Init(err));
  EXPECT_EQ(later.GetUsername(), "kept");
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_FALSE(QFile::exists(path + ".lock"));
}

}  // namespace
}  // namespace tavrinvpn

// Start-up of the client as a process: its exit codes and boxes for a second instance, a log
// file it cannot remove and missing rule files, and the single-instance lock after a SIGKILL.

#include "standin_system.h"
#include "ui_test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

TAVRIN_UI_TEST_MAIN()

namespace {

struct Outcome {
  int exitCode = 0;
  std::string box;  // "title|text" of the one box shown, "" when none
};

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir().mkpath(Macos());
    QDir().mkpath(Resources());
    QDir().mkpath(dir_.path() + "/home");
    QDir().mkpath(dir_.path() + "/tmp");
    QDir().mkpath(dir_.path() + "/networksetup");
    ASSERT_TRUE(QFile::copy(STARTUP_PROBE_PATH, Macos() + "/startup_probe"));
  }

  QString Macos() const { return dir_.path() + "/TavrinVPN.app/Contents/MacOS"; }
  QString Resources() const { return dir_.path() + "/TavrinVPN.app/Contents/Resources"; }

  void AddRuleFile(const char* name) {
    QFile file(Resources() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# rules\n");
  }

  // The environment of a client started by this test: its own HOME and TMPDIR (where the
  // single-instance key lives), shared by every client of one test.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir_.path() + "/home");
    env.insert("TMPDIR", dir_.path() + "/tmp");
    env.insert("TAVRIN_NETWORKSETUP_DIR", dir_.path() + "/networksetup");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
  }

  Outcome RunProbe() {
    QProcess probe;
    probe.setProcessEnvironment(Environment());
    probe.start(Macos() + "/startup_probe", QStringList{});
    EXPECT_TRUE(probe.waitForFinished(60000));
    Outcome outcome;
    outcome.exitCode = static_cast<signed char>(probe.exitCode());
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
      if (line.startsWith("BOX|")) outcome.box = line.mid(4).toStdString();
    }
    return outcome;
  }

  // The shipped client from the build's bundle, holding the single-instance lock while its
  // login dialog waits. Its main window resets the system proxy, which only happens after the
  // lock is taken, so the first networksetup call marks a client that holds it (the key file
  // alone may be left over from an earlier client).
  void StartClient(QProcess& client) {
    const QString calls = dir_.path() + "/networksetup/calls.log";
    QFile::remove(calls);
    client.setProcessEnvironment(Environment());
    client.setProgram(QString(TAVRIN_TEST_MACOS_DIR) + "/TavrinVPN");
    client.start();
    ASSERT_TRUE(client.waitForStarted(10000));
    ASSERT_TRUE(uitest::WaitUntil([&] {
      return QFile::exists(calls) || client.state() != QProcess::Running;
    }, 30000));
    ASSERT_EQ(client.state(), QProcess::Running);
  }

  QTemporaryDir dir_;
};

TEST_F(Startup, MissingRuleFilesEndWithTheirErrorAndMinusThree) {
  struct Case {
    std::vector<const char*> present;
    std::string box;
  };
  for (const Case& c : {Case{{}, "Error|No BT ACL"}, Case{{"gfwlist.acl"}, "Error|No BT ACL"},
                        Case{{"bt.acl"}, "Error|No Gfwlist ACL"}}) {
    QDir(Resources()).removeRecursively();
    QDir().mkpath(Resources());
    for (const char* name : c.present) AddRuleFile(name);
    const Outcome outcome = RunProbe();
    EXPECT_EQ(outcome.exitCode, -3) << c.box;
    EXPECT_EQ(outcome.box, c.box);
  }
}

TEST_F(Startup, LogFileIsRemovedAndOneThatCannotBeEndsWithMinusOne) {
  {
    QFile log(Macos() + "/tavrin-vpn.log");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  }
  Outcome outcome = RunProbe();
  EXPECT_FALSE(QFile::exists(Macos() + "/tavrin-vpn.log"));
  EXPECT_EQ(outcome.box, "Error|No BT ACL");

  // A folder of that name cannot be removed as a file.
  ASSERT_TRUE(QDir().mkpath(Macos() + "/tavrin-vpn.log/kept"));
  outcome = RunProbe();
  EXPECT_EQ(outcome.exitCode, -1);
  EXPECT_EQ(outcome.box, "Information|TavrinVPN failed to handle file.\\nPlease close file.");
}

TEST_F(Startup, SecondInstanceIsRefusedUntilTheFirstIsGoneEvenByKill) {
  QProcess first;
  StartClient(first);
  Outcome outcome = RunProbe();
  EXPECT_EQ(outcome.exitCode, -1);
  EXPECT_EQ(outcome.box, "Information|TavrinVPN is running already.\\nPlease exit first.");
  EXPECT_EQ(first.state(), QProcess::Running);

  // Mend: SIGKILL leaves the segment behind; the next start takes it over.
  first.kill();
  ASSERT_TRUE(first.waitForFinished(10000));
  outcome = RunProbe();
  EXPECT_EQ(outcome.exitCode, -3);
  EXPECT_EQ(outcome.box, "Error|No BT ACL");

  // A live client is still detected after such a take-over.
  QProcess second;
  StartClient(second);
  outcome = RunProbe();
  EXPECT_EQ(outcome.box, "Information|TavrinVPN is running already.\\nPlease exit first.");
  second.kill();
  second.waitForFinished(10000);
}

}  // namespace

/*
 * Tests the server checkers. ServerCheckerWeb and ServerCheckerNode keep a map from host to score,
 * choose a current server at Init, move to another through SetServerRandom, and save the scored
 * list through Config::config_file_. ServerChecker's static helpers convert between that map and
 * "host:score" strings, find a host inside an address, and sort hosts by score. All checkers share
 * the global config file, so each test reads back what its own Init just wrote. TestWebChecker
 * exposes the checker's servers_ map for direct checks.
 */
#include "server_checker_node.h"
#include "server_checker_web.h"
#include "ssl_config_holder.h"

#include "api_test_env.h"
#include "config.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QSet>

#include <map>
#include <set>
#include <memory>

namespace tavrinvpn {
namespace {

class ServerCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ApiTestEnv::Get().init_error, ""); }

  std::shared_ptr<ServerCheckerNode> MakeNode(const QStringList& servers) {
    return std::make_shared<ServerCheckerNode>(&parent_, servers);
  }
  std::shared_ptr<ServerCheckerWeb> MakeWeb(const QStringList& servers) {
    // The web checker always gets its own empty node checker, with parent_ as the QObject parent
    // of both.
    return std::make_shared<ServerCheckerWeb>(&parent_, servers, MakeNode({}));
  }

  QObject parent_;
};

// Gives access to the scored list, as the health check changes it.
class TestWebChecker : public ServerCheckerWeb {
 public:
  using ServerCheckerWeb::ServerCheckerWeb;
  QMap<QString, int>& Servers() { return servers_; }
};

TEST_F(ServerCheckerTest, OneServerIsCurrentAfterInitAndStaysCurrent) {
  auto web = MakeWeb({"127.0.0.2"});
  web->Init();
  // Web addresses use port 9443 and node addresses use port 11000, as CheckerKeysAndAddresses also
  // shows.
  EXPECT_EQ(web->GetServerAddress(), "https://127.0.0.2:9443");
  // With a single host there is no other to move to, so the current one is returned and kept.
  EXPECT_EQ(web->SetServerRandom({{"127.0.0.2", 0}}), "127.0.0.2");
  EXPECT_EQ(web->GetServerAddress(), "https://127.0.0.2:9443");
}

TEST_F(ServerCheckerTest, TwoEqualServersAlternateAndBothGetPickedAtInit) {
  std::set<std::string> firstPicks;
  // 64 fresh checkers are built. If Init always chose the same host, only one address would be
  // collected, so both addresses appearing shows that the first pick is random.
  for (int run = 0; run < 64; ++run) {
    auto node = MakeNode({"127.0.1.1", "127.0.1.2"});
    node->Init();
    const std::string first = node->GetServerAddress();
    firstPicks.insert(first);
    const QMap<QString, int> servers{{"127.0.1.1", 0}, {"127.0.1.2", 0}};
    for (int i = 0; i < 4; ++i) {
      const std::string before = node->GetServerAddress();
      // With two equal scores, the only host other than the current one is the single candidate,
      // so each call flips the current server.
      node->SetServerRandom(servers);
      EXPECT_NE(node->GetServerAddress(), before);
    }
  }
  EXPECT_EQ(firstPicks,
            (std::set<std::string>{"https://127.0.1.1:11000", "https://127.0.1.2:11000"}));
}

TEST_F(ServerCheckerTest, SelectionPrefersLowestScoreOtherThanCurrent) {
  struct Case {
    QMap<QString, int> scores;
    QString current;
    QSet<QString> allowed;
  };
  // Case 1: current a.test is excluded, and b.test and c.test tie at 2, so both must appear over
  // 40 runs. Case 2: current b.test is excluded and a.test at 0 is the lowest. Case 3: b.test at 1
  // is the lowest and is not current.
  const Case cases[] = {
      {{{"a.test", 0}, {"b.test", 2}, {"c.test", 2}}, "a.test", {"b.test", "c.test"}},
      {{{"a.test", 0}, {"b.test", 1}, {"c.test", 1}}, "b.test", {"a.test"}},
      {{{"a.test", 3}, {"b.test", 1}, {"c.test", 5}}, "a.test", {"b.test"}},
  };
  for (const Case& c : cases) {
    QSet<QString> seen;
    for (int run = 0; run < 40; ++run) {
      // Built with only c.current, so Init must select it, while the scores handed to
      // SetServerRandom list other hosts too.
      auto web = std::make_shared<TestWebChecker>(&parent_, QStringList{c.current}, MakeNode({}));
      web->Init();
      ASSERT_EQ(web->GetServerAddress(), "https://" + c.current.toStdString() + ":9443");
      const QString picked = web->SetServerRandom(c.scores);
      EXPECT_EQ(web->GetServerAddress(), "https://" + picked.toStdString() + ":9443");
      seen.insert(picked);
    }
    EXPECT_EQ(seen, c.allowed) << c.current.toStdString();
  }
}

TEST_F(ServerCheckerTest, EmptyListLeavesNoCurrentServer) {
  auto web = MakeWeb({});
  web->Init();
  // With an empty list there is no address, the pick is an empty string, and an empty list is
  // saved to the config file.
  EXPECT_EQ(web->GetServerAddress(), "");
  EXPECT_EQ(web->SetServerRandom({}), "");
  EXPECT_EQ(Config::config_file_->GetWebServers(), QStringList());
}

TEST_F(ServerCheckerTest, RepeatedServerIsOneEntry) {
  auto web = std::make_shared<TestWebChecker>(
      &parent_, QStringList{"127.0.0.1", "127.0.0.1", "127.0.0.3"}, MakeNode({}));
  // The constructor collapses a repeated host into one map entry, with every score starting at 0.
  EXPECT_EQ(web->Servers(), (QMap<QString, int>{{"127.0.0.1", 0}, {"127.0.0.3", 0}}));
}

TEST_F(ServerCheckerTest, InitSavesListWithScoresInKeyOrder) {
  // QMap iterates in key order, so the strings come out sorted by host, not by score.
  EXPECT_EQ(ServerChecker::QMap2QStringList({{"b", 3}, {"a", 0}}), (QStringList{"a:0", "b:3"}));
  auto web = MakeWeb({"127.0.0.3", "127.0.0.1", "127.0.0.2"});
  web->Init();
  EXPECT_EQ(Config::config_file_->GetWebServers(),
            (QStringList{"127.0.0.1:0", "127.0.0.2:0", "127.0.0.3:0"}));
  auto node = MakeNode({"127.0.1.2", "127.0.1.1"});
  node->Init();
  EXPECT_EQ(Config::config_file_->GetNodeServers(), (QStringList{"127.0.1.1:0", "127.0.1.2:0"}));
  // Settings written through the file survive a fresh reader.
  ConfigFile reread(Config::config_base_.security_map.at("encrypt.key.test"));
  std::string err;
  ASSERT_TRUE(reread.Init(err)) << err;
  EXPECT_EQ(reread.GetWebServers(), (QStringList{"127.0.0.1:0", "127.0.0.2:0", "127.0.0.3:0"}));
  EXPECT_EQ(web->GetServerDataFromConfigFile(), reread.GetWebServers());
}

TEST_F(ServerCheckerTest, StringListFillsMapSkippingMalformedEntries) {
  QMap<QString, int> servers{{"c", 9}};
  // "b" has no score and is left out. "c:x" is kept but replaces the existing 9 with 0, so an
  // unreadable number does not drop the entry.
  ServerChecker::QStringListFillQMap({"a:1", "b", "c:x"}, servers);
  EXPECT_EQ(servers, (QMap<QString, int>{{"a", 1}, {"c", 0}}));
}

TEST_F(ServerCheckerTest, FindIPMatchesKeysBySubstringInKeyOrder) {
  const QMap<QString, int> servers{{"127.0.0.1", 0}, {"127.0.0.10", 0}};
  EXPECT_EQ(ServerChecker::FindIP(servers, "https://127.0.0.10:9443"), "127.0.0.1");
  EXPECT_EQ(ServerChecker::FindIP(servers, "https://127.0.0.2:9443"), "");
}

TEST_F(ServerCheckerTest, SortIsAscendingByScoreWithEqualScoresShuffled) {
  QMap<QString, int> servers;
  // 30 hosts, s00 to s29, with scores 0, 1, 2 repeating, so ten hosts share each score.
  for (int i = 0; i < 30; ++i) servers.insert(QString("s%1").arg(i, 2, 10, QChar('0')), i % 3);
  QSet<QString> firstOfZero;
  for (int run = 0; run < 50; ++run) {
    const auto sorted = ServerChecker::SortByQMapValue(servers);
    ASSERT_EQ(sorted.size(), servers.size());
    QMap<QString, int> back;
    for (int i = 0; i < sorted.size(); ++i) {
      if (i > 0) {
        EXPECT_LE(sorted[i - 1].second, sorted[i].second);
      }
      back.insert(sorted[i].first, sorted[i].second);
    }
    EXPECT_EQ(back, servers);
    firstOfZero.insert(sorted.first().first);
  }
  // Over 50 sorts, more than three different hosts come first among the ten scored 0. That shows
  // ties are shuffled rather than left in key order.
  EXPECT_GT(firstOfZero.size(), 3);
}

TEST_F(ServerCheckerTest, NodeInitRaisesOnlyOlderVersionMark) {
  struct Case {
    std::string stored;
    std::string expected;
  };
  // Init stores 1.0.0-8 when the saved version is empty or older, and leaves an equal or newer
  // version untouched.
  for (const Case& c : {Case{"", "1.0.0-8"}, Case{"1.0.0-7", "1.0.0-8"}, Case{"1.0.0-8", "1.0.0-8"},
                        Case{"1.8.0-29", "1.8.0-29"}}) {
    Config::config_file_->SaveVersion(c.stored);
    MakeNode({"127.0.1.1"})->Init();
    EXPECT_EQ(Config::config_file_->GetVersion(), c.expected) << c.stored;
  }
}

TEST_F(ServerCheckerTest, CheckerKeysAndAddresses) {
  auto node = MakeNode({});
  auto web = MakeWeb({});
  EXPECT_EQ(node->GetCheckerKey(), "[Node]");
  EXPECT_EQ(web->GetCheckerKey(), "[Web]");
  EXPECT_EQ(node->MakeServerAddress("127.0.1.3"), "https://127.0.1.3:11000");
  EXPECT_EQ(web->MakeServerAddress("api.test"), "https://api.test:9443");
}

TEST_F(ServerCheckerTest, SeedServerTlsSwitchesAfterSwitchOverMoment) {
  const uint32_t moment = Config::config_base_.cert_switch_time;
  // The switch moment is pinned. At the moment itself ssl_config2 is used, and from the next
  // second on ssl_config.
  ASSERT_EQ(moment, 1638295200u);
  ASSERT_NE(Config::config_base_.ssl_config.localCertificate(),
            Config::config_base_.ssl_config2.localCertificate());
  EXPECT_EQ(SslConfigHolderNode::GetSslConfigAt(moment).localCertificate(),
            Config::config_base_.ssl_config2.localCertificate());
  EXPECT_EQ(SslConfigHolderNode::GetSslConfigAt(moment + 1).localCertificate(),
            Config::config_base_.ssl_config.localCertificate());
  // Holders built now give ssl_config, the same result GetSslConfigAt gives after the moment.
  EXPECT_EQ(SslConfigHolderNode().GetSslConfig().localCertificate(),
            Config::config_base_.ssl_config.localCertificate());
  EXPECT_EQ(SslConfigHolderWeb().GetSslConfig().localCertificate(),
            Config::config_base_.ssl_config.localCertificate());
}

}  // namespace
}  // namespace tavrinvpn

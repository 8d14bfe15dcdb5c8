// Black-box tests of the built TavrinVPNHelper on 127.0.0.1:15866, driven over real sockets.
#include "client_tun_config.h"
#include "helper_calls.h"
#include "helper_process.h"
#include "olm_thrown.h"
#include "rpc/rpc_worker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

using httplib::RpcWorker;

namespace {

// Each test of this fixture starts its own helper through the helper_ member; SetUp waits until it
// serves, and a failed wait shows the helper's stderr and skips the test body.
class HelperBlackBox : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(helper_.WaitUntilServing()) << helper_.Stderr(); }
  HelperProcess helper_{kHelper};
};

}  // namespace

TEST_F(HelperBlackBox, PrintsServerUpWithItsAddress) {
  // The helper announces its listening address on stdout, which the test matches as one exact
  // string.
  EXPECT_TRUE(helper_.StdoutHas("Server Up: 127.0.0.1:15866")) << helper_.Stdout();
}

// The body is compared with text rebuilt from the parsed values, so any whitespace, any key order
// other than OIK then OOT, or any extra field fails the test; the later GetKeys call must hand out
// two different keys.
TEST_F(HelperBlackBox, GetKeysAnswersCompactJsonWithTwoFreshKeys) {
  Reply reply = Post("/get-keys", "{}", {}, "application/json");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "application/json");
  auto json = nlohmann::json::parse(reply.body);
  EXPECT_EQ(reply.body, "{\"OIK\":\"" + json["OIK"].get<std::string>() + "\",\"OOT\":\"" +
                            json["OOT"].get<std::string>() + "\"}");
  EXPECT_EQ(json["OIK"].get<std::string>().size(), 43u);
  EXPECT_EQ(json["OOT"].get<std::string>().size(), 43u);
  Keys again = GetKeys();
  EXPECT_NE(again.oik, json["OIK"]);
  EXPECT_NE(again.oot, json["OOT"]);
}

// Both requests are set up before any is sent, and the later-made one is called first, so an
// account stays usable after a newer one was handed out; each OK adds one DNS flush, three in all.
TEST_F(HelperBlackBox, EveryHandedOutKeyStaysUsable) {
  EncryptedRequest first, second;
  EXPECT_EQ(second.Call(), "OK");
  EXPECT_EQ(first.Call(), "OK");
  // The same helper account serves any number of messages.
  EXPECT_EQ(first.Call(), "OK");
  EXPECT_EQ(DnsFlushes(helper_), 3u);
}

// Malformed /get-keys bodies still get status 200 and a JSON content type, with the refusal as
// plain text in the body.
TEST_F(HelperBlackBox, GetKeysRefusesEmptyOrNonJsonBodies) {
  Reply empty = Post("/get-keys", "", {}, "application/json");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.contentType, "application/json");
  EXPECT_EQ(empty.body, "Empty request body");
  Reply x = Post("/get-keys", "x", {}, "application/json");
  EXPECT_EQ(x.status, 200);
  EXPECT_EQ(x.contentType, "application/json");
  EXPECT_EQ(x.body, "Bad request format");
}

// Each case changes the headers or body of an otherwise valid encrypted request; endpointRuns
// tells whether the DNS flush endpoint ran, seen as one more recorded flush.
TEST_F(HelperBlackBox, PlainTextRefusalsOfEncryptedEndpoints) {
  struct Case {
    const char* name;
    std::string text;  // what the caller encrypts
    // Gets the request's headers and body just before sending; nullptr leaves both as built.
    std::function<void(httplib::Headers&, std::string&)> change;
    std::string body;
    std::string contentType;
    // OIKB problems and bad request text stop before the endpoint; missing or empty reply keys are
    // found only after it ran and are answered in text/plain with a trailing "!".
    bool endpointRuns;
  } cases[] = {
      {"OIKB missing", "{}", [](auto& h, auto&) { h.erase("OIKB"); }, "Error parameters",
       "application/json", false},
      {"OIKB empty", "{}",
       [](auto& h, auto&) {
         h.erase("OIKB");
         h.emplace("OIKB", "");
       },
       "Error parameters", "application/json", false},
      {"OIKB not handed out", "{}",
       [](auto& h, auto&) {
         // A key freshly made by MakeHeaders is well formed but was never handed out by this
         // helper, so it yields "Error data" rather than "Error parameters".
         h.erase("OIKB");
         h.emplace("OIKB", RpcWorker::MakeHeaders().find("OIK")->second);
       },
       "Error data", "application/json", false},
      {"empty request text", "", nullptr, "Empty request body", "application/json", false},
      {"request text not JSON", "op=run", nullptr, "Bad request format", "application/json", false},
      {"OIK missing", "{}", [](auto& h, auto&) { h.erase("OIK"); }, "Error parameters!",
       "text/plain", true},
      {"OOT missing", "{}", [](auto& h, auto&) { h.erase("OOT"); }, "Error parameters!",
       "text/plain", true},
      {"OIK empty", "{}",
       [](auto& h, auto&) {
         h.erase("OIK");
         h.emplace("OIK", "");
       },
       "Error parameters!", "text/plain", true},
  };
  for (const Case& c : cases) {
    // Reading the count before sending makes the difference belong to this request alone.
    size_t flushes = DnsFlushes(helper_);
    EncryptedRequest request;
    request.text = c.text;
    Reply reply = request.Send(c.change);
    EXPECT_EQ(reply.status, 200) << c.name;
    EXPECT_EQ(reply.contentType, c.contentType) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
    // An empty exceptionWhat means the client side reported no failure for the reply.
    EXPECT_EQ(reply.exceptionWhat, "") << c.name;
    EXPECT_EQ(DnsFlushes(helper_), flushes + (c.endpointRuns ? 1 : 0)) << c.name;
  }
}

// Failing to decrypt the request or to encrypt the reply gives status 500 with no content type and
// an empty body, which the client reports as "UNKNOWN".
TEST_F(HelperBlackBox, UndecryptableOrUnencryptableRequestsEndWithStatus500) {
  Keys other = GetKeys();
  struct Case {
    const char* name;
    std::function<void(httplib::Headers&, std::string&)> change;
    bool endpointRuns;
  } cases[] = {
      {"empty body", [](auto&, auto& body) { body.clear(); }, false},
      {"body not a libolm message", [](auto&, auto& body) { body = "not a message"; }, false},
      {"message made for another helper account",
       [&](auto&, auto& body) { body = RpcWorker::EncryptText(other.oik, other.oot, "{}"); },
       false},
      {"reply keys are not keys",
       [](auto& h, auto&) {
         // Bad reply keys are only found when the reply is encrypted, so these cases add a flush.
         h.erase("OIK");
         h.emplace("OIK", "abc");
       },
       true},
      {"reply one-time key is not a key",
       [](auto& h, auto&) {
         h.erase("OOT");
         h.emplace("OOT", "%%%");
       },
       true},
  };
  for (const Case& c : cases) {
    size_t flushes = DnsFlushes(helper_);
    EncryptedRequest request;
    Reply reply = request.Send(c.change);
    EXPECT_EQ(reply.status, 500) << c.name;
    EXPECT_FALSE(reply.hasContentType) << c.name << ": " << reply.contentType;
    EXPECT_EQ(reply.body, "") << c.name;
    EXPECT_EQ(reply.exceptionWhat, "UNKNOWN") << c.name;
    // The endpoint runs before its reply is encrypted.
    EXPECT_EQ(DnsFlushes(helper_), flushes + (c.endpointRuns ? 1 : 0)) << c.name;
  }
  // Nothing of this touched the server or the stored accounts.
  EncryptedRequest after;
  // A new request after all the failures must still succeed.
  EXPECT_EQ(after.Call(), "OK");
}

// Routing is exact: a near path, a trailing slash and a GET on the right path all get 404.
TEST_F(HelperBlackBox, OtherPathsAndMethodsAreNotRouted) {
  EXPECT_EQ(Post("/get-key", "{}", {}, "application/json").status, 404);
  EXPECT_EQ(Post("/get-keys/", "{}", {}, "application/json").status, 404);
  httplib::Client client("127.0.0.1", 15866);
  auto get = client.Get("/get-keys");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 404);
}

TEST_F(HelperBlackBox, ClearDnsCacheFlushesAndAnswersOk) {
  EncryptedRequest request;
  EXPECT_EQ(request.Call(), "OK");
  // One call records exactly one flush command line in the record directory's log.
  EXPECT_EQ(ReadFile(helper_.RecordDir() + "/dscacheutil.log"), "dscacheutil -flushcache\n");
}

TEST(HelperDnsFlush, AnswersOkWhenTheCommandsFail) {
  // With a PATH where no command exists, the flush cannot run and nothing is recorded, yet the
  // endpoint answers OK.
  HelperProcess helper(kHelper, {{"PATH", "/nonexistent"}});
  ASSERT_TRUE(helper.WaitUntilServing());
  EncryptedRequest request;
  EXPECT_EQ(request.Call(), "OK");
  EXPECT_EQ(DnsFlushes(helper), 0u);
}

// op must be a non-empty string matched case by case; for run, exePath is checked before
// configJson, and configJson must be a non-empty string, not an object; a top-level array counts
// as a missing op.
TEST_F(HelperBlackBox, TunModeParameterReplies) {
  struct Case {
    nlohmann::json request;
    std::string reply;
  } cases[] = {
      {nlohmann::json::object(), "Param Empty: op"},
      {{{"op", 1}}, "Param Empty: op"},
      {{{"op", ""}}, "Param Empty: op"},
      {{{"op", "dance"}}, "Error op: dance"},
      {{{"op", "RUN"}}, "Error op: RUN"},
      {{{"op", "run"}}, "Param Error: exePath"},
      {{{"op", "run"}, {"exePath", 7}, {"configJson", "{}"}}, "Param Error: exePath"},
      {{{"op", "run"}, {"exePath", kCore}}, "Param Error: configJson"},
      {{{"op", "run"}, {"exePath", kCore}, {"configJson", ""}}, "Param Error: configJson"},
      {{{"op", "run"}, {"exePath", kCore}, {"configJson", {{"a", 1}}}}, "Param Error: configJson"},
      {nlohmann::json::array({"op", "run"}), "Param Empty: op"},
  };
  for (const Case& c : cases) EXPECT_EQ(TunMode(c.request), c.reply) << c.request.dump();
  // None of these replies may have started a core.
  EXPECT_TRUE(CoreRecords(helper_).empty());
}

TEST_F(HelperBlackBox, RunRefusesConfigurationsTheClientDoesNotBuild) {
  // Every configuration the client does not build is refused as configJson, even with the valid
  // core path.
  for (const ForeignTunConfig& c : ForeignTunConfigs()) {
    EXPECT_EQ(TunMode(RunRequest(kCore, c.config)), "Param Error: configJson") << c.name;
  }
  // stop with no core running still answers OK and prints nothing about the core.
  EXPECT_EQ(TunMode({{"op", "stop"}}), "OK");
  EXPECT_TRUE(CoreRecords(helper_).empty()) << "no core started";
  EXPECT_EQ(helper_.StdoutCount("TavrinVPNConfusionS"), 0u) << helper_.Stdout();
  // The client's own document still runs.
  EXPECT_EQ(TunMode(RunRequest(kCore)), "OK");
  ASSERT_TRUE(WaitFor([&] { return !CoreEvents(helper_, "start").empty(); }));
  EXPECT_EQ(TunMode({{"op", "stop"}}), "OK");
}

// Paths that resolve to this helper's core, through ".." or a symlink, are accepted; a copy
// elsewhere, a relative name, and text appended to the path are refused.
TEST_F(HelperBlackBox, RunAcceptsOnlyTheCoreBesideTheHelper) {
  TempDir dir;
  std::string marker = dir.Path() + "/injected";
  // The symlink carries the core's own file name, so only resolving the link shows where it
  // points.
  std::string linkToCore = dir.Path() + "/TavrinVPNConfusionS";
  std::filesystem::create_symlink(kCore, linkToCore);
  std::string lookalike = dir.Path() + "/other/TavrinVPNConfusionS";
  std::filesystem::create_directories(dir.Path() + "/other");
  std::filesystem::copy_file(kCore, lookalike);
  struct Case {
    std::string exePath;
    bool accepted;
  } cases[] = {
      {"/bin/sh", false},
      {"/usr/bin/touch", false},
      {kHelper, false},
      {kMacosDir, false},
      {"TavrinVPNConfusionS", false},  // relative: not resolved against the helper's folder
      {kCore + "; touch " + marker, false},
      {kCore + " service", false},
      {kCore + "/", false},
      {lookalike, false},
      {kMacosDir + "/TavrinVPNConfusionS.missing", false},
      {kMacosDir + "/../MacOS/TavrinVPNConfusionS", true},
      {linkToCore, true},
  };
  // stopped counts accepted cases, so waiting for that many success lines makes each stop finish
  // before the next case.
  size_t stopped = 0;
  for (const Case& c : cases) {
    std::string reply = TunMode(RunRequest(c.exePath));
    EXPECT_EQ(reply, c.accepted ? "OK" : "Param Error: exePath") << c.exePath;
    if (c.accepted) {
      ASSERT_TRUE(WaitFor([&] { return !CoreEvents(helper_, "start").empty(); }));
      // The recorded first argument is the resolved core path, even when the link was passed.
      EXPECT_EQ(CoreEvents(helper_, "start").back()["args"][0], kCore) << c.exePath;
      EXPECT_EQ(TunMode({{"op", "stop"}}), "OK");
      ++stopped;
      ASSERT_TRUE(WaitFor([&] { return helper_.StdoutCount("return: 0 (success)") == stopped; }));
      // Removing the core's record file means the next accepted case's wait needs a new start
      // event.
      std::filesystem::remove(helper_.RecordDir() + "/TavrinVPNConfusionS.log");
    }
  }
  // The marker file must not exist, so the appended "; touch" was never run by a shell.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// run feeds the configuration on stdin with a trailing newline and starts the core with the single
// argument "service".
TEST_F(HelperBlackBox, RunStartsTheCoreWithItsConfigurationAndStopEndsItWithSigint) {
  std::string config = ClientTunConfig();
  EXPECT_EQ(TunMode(RunRequest(kCore, config)), "OK");
  ASSERT_TRUE(WaitFor([&] { return !CoreEvents(helper_, "start").empty(); }));
  nlohmann::json start = CoreEvents(helper_, "start")[0];
  EXPECT_EQ(start["args"], nlohmann::json::array({kCore, "service"}));
  EXPECT_EQ(start["stdin"], config + "\n");
  // The core leads a process group of its own.
  EXPECT_EQ(start["pgid"], start["pid"]);
  // The core must be the helper's only child.
  EXPECT_EQ(ChildrenOf(helper_.Pid()), std::vector<pid_t>{start["pid"].get<pid_t>()});

  // stop sends one SIGINT, the exit is then reported as status 0, and no child remains.
  EXPECT_EQ(TunMode({{"op", "stop"}}), "OK");
  EXPECT_TRUE(helper_.StdoutHas("TavrinVPNConfusionS process killed"));
  ASSERT_TRUE(WaitFor([&] { return helper_.StdoutHas("TavrinVPNConfusionS return: 0 (success)"); }))
      << helper_.Stdout();
  EXPECT_EQ(CoreEvents(helper_, "sigint").size(), 1u);
  EXPECT_TRUE(ChildrenOf(helper_.Pid()).empty());
}

// A second run while a core runs answers OK but starts nothing, and the first configuration stays
// the one that was read.
TEST_F(HelperBlackBox, SecondRunWhileRunningStartsNothing) {
  EXPECT_EQ(TunMode(RunRequest(kCore, ClientTunConfig("first"))), "OK");
  EXPECT_EQ(TunMode(RunRequest(kCore, ClientTunConfig("second"))), "OK");
  // Starting happens before the reply, so a second core would already be a child now.
  EXPECT_EQ(ChildrenOf(helper_.Pid()).size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return !CoreEvents(helper_, "start").empty(); }));
  EXPECT_EQ(CoreEvents(helper_, "start")[0]["stdin"], ClientTunConfig("first") + "\n");
  EXPECT_EQ(TunMode({{"op", "stop"}}), "OK");
  ASSERT_TRUE(
      WaitFor([&] { return helper_.StdoutHas("TavrinVPNConfusionS return: 0 (success)"); }));
  EXPECT_EQ(CoreEvents(helper_, "start").size(), 1u);
}

// stop without a core answers OK even with extra fields such as exePath.
TEST_F(HelperBlackBox, StopWithoutACoreAnswersOkAndPrintsNothing) {
  EXPECT_EQ(TunMode({{"op", "stop"}}), "OK");
  EXPECT_EQ(TunMode({{"op", "stop"}, {"exePath", "/bin/sh"}}), "OK");
  EXPECT_EQ(helper_.StdoutCount("TavrinVPNConfusionS"), 0u) << helper_.Stdout();
}

TEST_F(HelperBlackBox, CoreThatExitsByItselfLeavesTheRunnerIdle) {
  // The core ends without being asked to: the stand-in dies of SIGTERM (status 15).
  EXPECT_EQ(TunMode(RunRequest(kCore)), "OK");
  ASSERT_TRUE(WaitFor([&] { return !CoreEvents(helper_, "start").empty(); }));
  // SIGTERM goes straight to the core's pid, bypassing the helper.
  kill(CoreEvents(helper_, "start")[0]["pid"].get<pid_t>(), SIGTERM);
  ASSERT_TRUE(WaitFor([&] {
    return helper_.StdoutHas("TavrinVPNConfusionS return: 15 (failure)");
  })) << helper_.Stdout();
  std::filesystem::remove(helper_.RecordDir() + "/TavrinVPNConfusionS.log");
  // Idle again: "stop" has nothing to stop, and the next "run" starts a core.
  EXPECT_EQ(TunMode({{"op", "stop"}}), "OK");
  // The later stop must find nothing to kill.
  EXPECT_EQ(helper_.StdoutCount("process killed"), 0u);
  EXPECT_EQ(TunMode(RunRequest(kCore)), "OK");
  ASSERT_TRUE(WaitFor([&] { return !CoreEvents(helper_, "start").empty(); }));
  EXPECT_EQ(TunMode({{"op", "stop"}}), "OK");
  ASSERT_TRUE(
      WaitFor([&] { return helper_.StdoutHas("TavrinVPNConfusionS return: 0 (success)"); }));
}

// GetKeys is called kMaxStoredAccounts times after oldest was set up, enough to push oldest's
// account out of the store.
TEST_F(HelperBlackBox, FloodOfGetKeysKeepsOnlyTheNewestAccounts) {
  EncryptedRequest oldest;
  EXPECT_EQ(oldest.Call(), "OK");
  for (size_t i = 0; i < RpcWorker::kMaxStoredAccounts; ++i) GetKeys();
  // The oldest account made room; the helper still serves new ones.
  Reply refused = oldest.Send();
  EXPECT_EQ(refused.status, 200);
  // The dropped account is refused with status 200 and "Error data".
  EXPECT_EQ(refused.body, "Error data");
  EncryptedRequest newest;
  EXPECT_EQ(newest.Call(), "OK");
}

// Each start must make new keys: two starts give two distinct OIK values in the set.
TEST(HelperStart, KeysDifferFromOneStartToTheNext) {
  std::set<std::string> keys;
  for (int run = 0; run < 2; ++run) {
    HelperProcess helper(kHelper);
    ASSERT_TRUE(helper.WaitUntilServing());
    keys.insert(GetKeys().oik);
  }
  EXPECT_EQ(keys.size(), 2u);
}

// The second helper prints its address before failing to listen, exits with a nonzero code, and
// names the address on stderr; -1 from WaitForExit means it did not end.
TEST(HelperStart, SecondHelperCannotShareThePortAndSaysSo) {
  HelperProcess first(kHelper);
  ASSERT_TRUE(first.WaitUntilServing());
  HelperProcess second(kHelper);
  int code = second.WaitForExit();
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1) << "the second helper kept running";
  EXPECT_TRUE(second.StdoutHas("Server Up: 127.0.0.1:15866")) << second.Stdout();
  EXPECT_NE(second.Stderr().find("127.0.0.1:15866"), std::string::npos) << second.Stderr();
  // Every request still reaches the first helper.
  for (int i = 0; i < 5; ++i) {
    EncryptedRequest request;
    EXPECT_EQ(request.Call(), "OK");
  }
  // All five flushes land in the first helper's record.
  EXPECT_EQ(DnsFlushes(first), 5u);
}

TEST(HelperStart, ClientCallsFailWithConnectionErrorWhenNoHelperListens) {
  // A local endpoint with NeedEncrypt false posts plain JSON to /get-keys and takes the raw reply
  // as the result.
  struct GetKeysEndpoint : RpcWorker {
    GetKeysEndpoint() : RpcWorker("/get-keys") {}
    bool NeedEncrypt() override { return false; }
    std::string Response(const nlohmann::json&) override { return ""; }
  } endpoint;
  // With no listener Call returns "Error: Connection"; later the same object gets a JSON object of
  // two keys.
  EXPECT_EQ(endpoint.Call("{}", "", ""), "Error: Connection");
  HelperProcess helper(kHelper);
  ASSERT_TRUE(helper.WaitUntilServing());
  // The same client object reaches the helper once it listens.
  EXPECT_EQ(nlohmann::json::parse(endpoint.Call("{}", "", "")).size(), 2u);
  // host_ and port_ are static, shared by every RpcWorker.
  EXPECT_EQ(RpcWorker::host_, "127.0.0.1");
  EXPECT_EQ(RpcWorker::port_, 15866);
}


// The script core records its pid and sleeps without ever reading stdin, so the helper's write of
// a 40000-character configuration must not block other calls.
TEST(HelperTempBundle, CoreThatNeverReadsItsInputBlocksNothing) {
  TempBundle bundle(
      "#!/bin/bash\n"
      "echo $$ >>\"$TAVRIN_STANDIN_RECORD_DIR/silent-core.pids\"\n"
      "exec sleep 600\n");
  HelperProcess helper(bundle.Helper());
  ASSERT_TRUE(helper.WaitUntilServing());
  std::string pids = helper.RecordDir() + "/silent-core.pids";
  // As large as the helper takes a request body: a larger one is refused before it is read.
  std::string config = ClientTunConfig(std::string(40000, 'x'));

  EXPECT_EQ(TunMode(RunRequest(bundle.Core(), config)), "OK");
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(pids).empty(); }));
  EncryptedRequest other;
  EXPECT_EQ(other.Call(), "OK");
  // A second run while the silent core lives answers OK.
  EXPECT_EQ(TunMode(RunRequest(bundle.Core(), config)), "OK");
  EXPECT_EQ(TunMode({{"op", "stop"}}), "OK");
  // SIGINT ends the core; the waiter reports the signal.
  ASSERT_TRUE(WaitFor([&] { return helper.StdoutHas("TavrinVPNConfusionS return: 2 (failure)"); }))
      << helper.Stdout();
  EXPECT_EQ(TunMode(RunRequest(bundle.Core())), "OK");
  // A second pid line shows the next run started a new core.
  ASSERT_TRUE(WaitFor([&] {
    std::string started = ReadFile(pids);
    return std::count(started.begin(), started.end(), '\n') == 2;
  }));
  EXPECT_EQ(TunMode({{"op", "stop"}}), "OK");
}

// A core without execute permission, and a directory in the core's place, are both refused.
TEST(HelperTempBundle, CoreThatIsNotARegularExecutableIsRefused) {
  {
    TempBundle bundle("#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(
        bundle.Core(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    HelperProcess helper(bundle.Helper());
    ASSERT_TRUE(helper.WaitUntilServing());
    EXPECT_EQ(TunMode(RunRequest(bundle.Core())), "Param Error: exePath");
  }
  {
    TempBundle bundle("");
    std::filesystem::create_directory(bundle.Core());
    HelperProcess helper(bundle.Helper());
    ASSERT_TRUE(helper.WaitUntilServing());
    EXPECT_EQ(TunMode(RunRequest(bundle.Core())), "Param Error: exePath");
    // The built core in another folder is not this helper's core either.
    EXPECT_EQ(TunMode(RunRequest(kCore)), "Param Error: exePath");
  }
}

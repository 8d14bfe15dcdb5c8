/*
 * Exercises RpcWorker's key handling, text encryption and HTTP calls, and the bounded
 * OlmAccountStore behind them. The suite fixture binds one httplib server to a free loopback port,
 * registers two EchoWorker endpoints under their URLs, one that needs encryption and one that does
 * not, and then calls RpcWorker::Init with that address, so Call travels over real HTTP to
 * ServeRequest and back. MakeHeaders hands out a fresh key pair and stores its account in the
 * process-wide olmAccounts_. Because that store lives for the whole run, tests compare its size
 * with a count taken before the step. The store's own tests use local stores.
 */
#include "olm_thrown.h"
#include "rpc/olm_errors.h"
#include "rpc/rpc_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using httplib::RpcWorker;

namespace {

// Replies with what it received, so a test sees the request text after the protocol.
class EchoWorker : public RpcWorker {
 public:
  // The URL serves as both the key in RpcWorker::workers_ and the POST route, so each worker gets
  // one path.
  EchoWorker(const std::string& url, bool encrypt) : RpcWorker(url), encrypt_(encrypt) {}
  bool NeedEncrypt() override { return encrypt_; }
  // The reply is the request re-serialised compactly, which is why a test sending "{\"a\":1}" can
  // expect "echo {\"a\":1}" exactly.
  std::string Response(const nlohmann::json& request) override {
    ++calls;
    return "echo " + request.dump();
  }
  // Atomic because the server thread increments it while a test thread reads it.
  std::atomic<int> calls{0};

 private:
  bool encrypt_;
};

// One in-process server on a free loopback port, serving through RpcWorker::ServeRequest; the
// class-wide address points at it, so Call reaches it.
class RpcWorkerTest : public ::testing::Test {
 protected:
  // Binding comes before Init so that the real port is known. Routes are added before the listen
  // thread starts.
  static void SetUpTestSuite() {
    server_ = new httplib::Server();
    // httplib returns the chosen port, or a non-positive value when binding fails; the assertion
    // then stops the suite.
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    encrypted_ = std::make_shared<EchoWorker>("/echo", true);
    plain_ = std::make_shared<EchoWorker>("/plain", false);
    // Each worker goes into the class-wide registry and onto a route under the same URL, with the
    // static ServeRequest as the handler for both.
    for (auto worker : {encrypted_, plain_}) {
      RpcWorker::workers_[worker->GetUrl()] = worker;
      server_->Post(worker->GetUrl(), &RpcWorker::ServeRequest);
    }
    // This is the first Init of the run; InitKeepsTheFirstAddress relies on later calls leaving
    // this address in place.
    RpcWorker::Init("127.0.0.1", port_);
    // Connections wait in the bound socket's backlog until the loop accepts them.
    thread_ = new std::thread([] { server_->listen_after_bind(); });
  }
  // stop() must come before join(), otherwise listen_after_bind never returns and the join blocks.
  static void TearDownTestSuite() {
    server_->stop();
    thread_->join();
    delete thread_;
    delete server_;
    // Clears the registry so its entries don't outlive the server they were routed on.
    RpcWorker::workers_.clear();
  }

  // The keys a helper would hand out at "/get-keys".
  static std::pair<std::string, std::string> HelperKeys() {
    httplib::Headers headers = RpcWorker::MakeHeaders();
    // Each call also stores one more account in olmAccounts_, because MakeHeaders adds one.
    return {headers.find("OIK")->second, headers.find("OOT")->second};
  }

  static httplib::Server* server_;
  static std::thread* thread_;
  static int port_;
  static std::shared_ptr<EchoWorker> encrypted_, plain_;
};

httplib::Server* RpcWorkerTest::server_ = nullptr;
std::thread* RpcWorkerTest::thread_ = nullptr;
int RpcWorkerTest::port_ = 0;
std::shared_ptr<EchoWorker> RpcWorkerTest::encrypted_, RpcWorkerTest::plain_;

}  // namespace

// The suite's Init already ran, so a second Init with another host and port changes neither.
TEST_F(RpcWorkerTest, InitKeepsTheFirstAddress) {
  RpcWorker::Init("127.0.0.9", 1);
  EXPECT_EQ(RpcWorker::host_, "127.0.0.1");
  EXPECT_EQ(RpcWorker::port_, port_);
}

// Only a string member of a JSON object yields text. A number, null, a nested object, a missing
// key, an array or a bare string all give "".
TEST(RpcWorker, GetStrReadsOnlyStringMembers) {
  nlohmann::json json = {{"op", "run"}, {"n", 1}, {"null", nullptr}, {"obj", {{"op", "x"}}}};
  EXPECT_EQ(RpcWorker::GetStr(json, "op"), "run");
  for (const char* key : {"n", "null", "obj", "missing"})
    EXPECT_EQ(RpcWorker::GetStr(json, key), "");
  EXPECT_EQ(RpcWorker::GetStr(nlohmann::json::array({"op"}), "op"), "");
  EXPECT_EQ(RpcWorker::GetStr(nlohmann::json("op"), "op"), "");
}

// MakeHeaders returns exactly the two keys, and the store grows by one account filed under the OIK
// value.
TEST(RpcWorker, MakeHeadersStoresOneReceivingAccountUnderItsKey) {
  size_t before = RpcWorker::olmAccounts_.Size();
  httplib::Headers headers = RpcWorker::MakeHeaders();
  ASSERT_EQ(headers.size(), 2u);
  std::string oik = headers.find("OIK")->second, oot = headers.find("OOT")->second;
  EXPECT_EQ(oik.size(), 43u);
  EXPECT_EQ(oot.size(), 43u);
  EXPECT_TRUE(RpcWorker::olmAccounts_.Contains(oik));
  EXPECT_EQ(RpcWorker::olmAccounts_.Size(), before + 1);
}

// One stored account opens every message sealed to the same OIK/OOT pair, not only the first one.
TEST(RpcWorker, EncryptedTextOpensWithTheStoredAccountAnyNumberOfTimes) {
  httplib::Headers headers = RpcWorker::MakeHeaders();
  std::string oik = headers.find("OIK")->second, oot = headers.find("OOT")->second;
  for (std::string text : {"{}", "{\"op\":\"run\"}", "second message to the same keys"}) {
    std::string body = RpcWorker::EncryptText(oik, oot, text);
    EXPECT_NE(body, text);
    std::string err;
    EXPECT_EQ(RpcWorker::DecryptText(oik, body, err), text);
    EXPECT_EQ(err, "");
  }
}

// An empty key and a key with no stored account both return "", but with different error texts.
TEST(RpcWorker, DecryptRefusesMissingOrUnknownAccount) {
  std::string err;
  EXPECT_EQ(RpcWorker::DecryptText("", "anything", err), "");
  EXPECT_EQ(err, "Error parameters");
  err.clear();
  EXPECT_EQ(RpcWorker::DecryptText("no-such-account", "anything", err), "");
  EXPECT_EQ(err, "Error data");
}

// Undecodable input, empty input included, surfaces as a thrown olm error, not through err, which
// stays empty.
TEST(RpcWorker, DecryptOfGarbageThrowsAnOlmErrorByPointer) {
  std::string oik = RpcWorker::MakeHeaders().find("OIK")->second;
  std::string err;
  for (std::string body : {"", "garbage"}) {
    auto error = CatchOlmError([&] { RpcWorker::DecryptText(oik, body, err); });
    ASSERT_NE(error, nullptr) << body;
    EXPECT_EQ(err, "");
  }
}

// The request form reads both keys from headers; it answers "Error parameters!" until both OIK and
// OOT are present.
TEST(RpcWorker, RequestFormOfEncryptNeedsBothKeys) {
  httplib::Request request;
  EXPECT_EQ(RpcWorker::EncryptText(request, "OK"), "Error parameters!");
  httplib::Headers keys = RpcWorker::MakeHeaders();
  request.headers.emplace("OIK", keys.find("OIK")->second);
  EXPECT_EQ(RpcWorker::EncryptText(request, "OK"), "Error parameters!");
  request.headers.emplace("OOT", keys.find("OOT")->second);
  std::string err;
  EXPECT_EQ(
      RpcWorker::DecryptText(keys.find("OIK")->second, RpcWorker::EncryptText(request, "OK"), err),
      "OK");
}

// An encrypted call uses the helper's keys to seal the request and stores one account of its own
// for the reply.
TEST_F(RpcWorkerTest, EncryptedCallReturnsTheEndpointReply) {
  auto [oik, oot] = HelperKeys();
  size_t before = RpcWorker::olmAccounts_.Size();
  EXPECT_EQ(encrypted_->Call("{\"a\":1}", oik, oot), "echo {\"a\":1}");
  // The call stored exactly one receiving account of its own.
  EXPECT_EQ(RpcWorker::olmAccounts_.Size(), before + 1);
  // The client is made on the first call; the second call must reuse the same object and the same
  // port.
  auto client = RpcWorker::client_;
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(encrypted_->Call("{}", oik, oot), "echo {}");
  EXPECT_EQ(RpcWorker::client_, client);
  EXPECT_EQ(RpcWorker::port_, port_);
}

// The plain endpoint returns its body unchanged. A body that isn't JSON, or is empty, comes back
// as these error texts.
TEST_F(RpcWorkerTest, PlainCallReturnsTheBodyAsItIs) {
  EXPECT_EQ(plain_->Call("{\"b\":2}", "", ""), "echo {\"b\":2}");
  EXPECT_EQ(plain_->Call("x", "", ""), "Bad request format");
  EXPECT_EQ(plain_->Call("", "", ""), "Empty request body");
}

// The request "fits" is limit-7 x's plus two quotes, which is limit-5 characters. The reply adds
// "echo " and the dump re-quotes the string, so it is 5 + (limit-7) + 2 = limit bytes, which is
// accepted. One more x makes limit+1 bytes and yields "Error: Read".
TEST_F(RpcWorkerTest, ReplyOverTheSizeLimitFailsTheCall) {
  // The echo adds "echo " and the quotes to the text.
  const size_t limit = httplib::RpcClient::kMaxReplyBytes;
  const std::string fits = "\"" + std::string(limit - 7, 'x') + "\"";
  EXPECT_EQ(plain_->Call(fits, "", ""), "echo " + fits);
  EXPECT_EQ(plain_->Call("\"" + std::string(limit - 6, 'x') + "\"", "", ""), "Error: Read");
  // The client stays usable after an oversized reply.
  EXPECT_EQ(plain_->Call("{}", "", ""), "echo {}") << "the next call is served as before";
}

// With either key empty the call fails before sending, so the endpoint's call counter stays the
// same.
TEST_F(RpcWorkerTest, EncryptedCallWithoutHelperKeysSendsNothing) {
  int calls = encrypted_->calls;
  EXPECT_EQ(encrypted_->Call("{}", "", "oot"), "Error: idKeyStr or oneTimeStr is empty");
  EXPECT_EQ(encrypted_->Call("{}", "oik", ""), "Error: idKeyStr or oneTimeStr is empty");
  EXPECT_EQ(encrypted_->calls, calls);
}

TEST_F(RpcWorkerTest, PlainErrorReplyToEncryptedCallThrows) {
  // Keys of an account the server side does not hold: it answers "Error data" in plain text.
  olmcpp::CppOlmAccount foreign;
  // Generates one one-time key so that curve25519OneTimeKey has a key to return.
  foreign.generateOneTimeKeys(1);
  auto error = CatchOlmError([&] {
    encrypted_->Call("{}", olmcpp::toString(foreign.curve25519IdentityKey()),
                     olmcpp::toString(foreign.curve25519OneTimeKey()));
  });
  EXPECT_NE(error, nullptr);
}

// Eight threads each make 10 calls, 80 in all, sharing one client and one pair of helper keys.
// Each body is unique by (t, i), so every reply has to match its own request.
TEST_F(RpcWorkerTest, ConcurrentCallersAllGetTheirOwnReplies) {
  auto [oik, oot] = HelperKeys();
  std::atomic<int> good{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        std::string body = "{\"i\":" + std::to_string(i) + ",\"t\":" + std::to_string(t) + "}";
        std::string reply = encrypted_->Call(body, oik, oot);
        if (reply == "echo " + body)
          ++good;
        else
          ADD_FAILURE() << reply;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(good, 80);
}

// With capacity 3, adding a, b, c and d evicts a, the oldest. Replacing b keeps it in its old
// place, so adding e then evicts b rather than c.
TEST(OlmAccountStore, KeepsTheNewestAccountsUpToItsCapacity) {
  httplib::OlmAccountStore store(3);
  for (std::string key : {"a", "b", "c", "d"}) store.Add(key, nullptr);
  EXPECT_EQ(store.Size(), 3u);
  EXPECT_FALSE(store.Contains("a"));
  for (std::string key : {"b", "c", "d"}) EXPECT_TRUE(store.Contains(key)) << key;
  // Replacing an entry neither grows the store nor pushes anything out.
  store.Add("b", nullptr);
  EXPECT_EQ(store.Size(), 3u);
  EXPECT_TRUE(store.Contains("c"));
  store.Add("e", nullptr);
  EXPECT_FALSE(store.Contains("b"));
  EXPECT_TRUE(store.Contains("e"));
}

// The function runs, and true is returned, only for a stored key; it receives the stored
// shared_ptr itself.
TEST(OlmAccountStore, WithAccountRunsOnlyForAStoredKey) {
  httplib::OlmAccountStore store(2);
  auto account = std::make_shared<olmcpp::CppOlmAccount>();
  store.Add("k", account);
  std::shared_ptr<olmcpp::CppOlmAccount> seen;
  EXPECT_TRUE(store.WithAccount("k", [&](auto& stored) { seen = stored; }));
  EXPECT_EQ(seen, account);
  bool ran = false;
  EXPECT_FALSE(store.WithAccount("other", [&](auto&) { ran = true; }));
  EXPECT_FALSE(ran);
}

// Eight threads add 500 distinct keys each, 4000 in total, into capacity 50. The size must end at
// exactly 50. A lookup may miss a key that another thread has already evicted, so its result is
// ignored.
TEST(OlmAccountStore, StaysBoundedUnderConcurrentFlood) {
  httplib::OlmAccountStore store(50);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        std::string key = std::to_string(t) + "-" + std::to_string(i);
        store.Add(key, nullptr);
        store.WithAccount(key, [](auto&) {});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(store.Size(), 50u);
}

// The process-wide store is built with kMaxStoredAccounts as its capacity.
TEST(RpcWorker, ProcessStoreIsBounded) {
  EXPECT_EQ(RpcWorker::olmAccounts_.Capacity(), RpcWorker::kMaxStoredAccounts);
}

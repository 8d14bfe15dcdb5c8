/*
 * Tests the C++ wrapper around libolm. It covers account keys, random data, byte conversions, the
 * pre-key exchange in which a fresh OutboundSession encrypts and an InboundSession opened from
 * that message decrypts, and how libolm error names map to exception classes. Failures are caught
 * through CatchOlmError because the wrapper throws its errors by pointer. The helpers below give
 * each message a new sender account, so each message starts a new session against the receiver's
 * one one-time key.
 */
#include "olm_thrown.h"
#include "rpc/cpp_olm_account.h"
#include "rpc/inbound_session.h"
#include "rpc/olm_errors.h"
#include "rpc/outbound_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace olmcpp;

namespace {

// An OutboundSession to this account needs one of its one-time keys, so exactly one is generated.
std::shared_ptr<CppOlmAccount> AccountWithOneKey() {
  auto account = std::make_shared<CppOlmAccount>();
  account->generateOneTimeKeys(1);
  return account;
}

// A new sender account each time makes every message the first of its session, so each one is a
// pre-key message.
std::shared_ptr<PreKeyMessage> EncryptTo(CppOlmAccount& to, const std::string& text) {
  OutboundSession session(std::make_shared<CppOlmAccount>(), to.curve25519IdentityKey(),
                          to.curve25519OneTimeKey());
  return session.encrypt(text);
}

// The inbound session is opened from the message itself, and then that same message is decrypted.
std::string DecryptWith(std::shared_ptr<CppOlmAccount> account,
                        std::shared_ptr<PreKeyMessage> message) {
  InboundSession session(account, message);
  return session.decrypt(message);
}

}  // namespace

TEST(OlmWrapper, NewAccountHasFortyThreeCharacterKeys) {
  auto account = AccountWithOneKey();
  auto [curve, ed] = account->identityKeys();
  // 43 characters is a 32-byte key in unpadded base64: 256 bits over 6 bits per character rounds
  // up to 43.
  EXPECT_EQ(curve.size(), 43u);
  EXPECT_EQ(ed.size(), 43u);
  EXPECT_EQ(account->curve25519IdentityKey(), curve);
  EXPECT_EQ(account->curve25519OneTimeKey().size(), 43u);
  // oneTimeKeys() groups keys under the algorithm name, and only one key was generated.
  EXPECT_EQ(account->oneTimeKeys()["curve25519"].size(), 1u);
}

TEST(OlmWrapper, AccountWithoutOneTimeKeysGivesEmptyKey) {
  CppOlmAccount account;
  // With no one-time keys the getter returns an empty key rather than throwing.
  EXPECT_TRUE(account.curve25519OneTimeKey().empty());
}

TEST(OlmWrapper, OneTimeKeyIsTheFirstInKeyIdOrder) {
  CppOlmAccount account;
  account.generateOneTimeKeys(3);
  nlohmann::json keys = account.oneTimeKeys()["curve25519"];
  ASSERT_EQ(keys.size(), 3u);
  // nlohmann::json keeps object keys sorted, so begin() is already the smallest id; the loop
  // checks that against every id anyway.
  std::string first_id = keys.items().begin().key();
  for (auto& item : keys.items()) EXPECT_LE(first_id, item.key());
  EXPECT_EQ(toString(account.curve25519OneTimeKey()), keys[first_id].get<std::string>());
}

TEST(OlmWrapper, KeysDifferBetweenAccounts) {
  std::set<ByteArray> seen;
  // Twenty identity keys go into a set, and any repeat would leave it below 20.
  for (int i = 0; i < 20; ++i) seen.insert(AccountWithOneKey()->curve25519IdentityKey());
  EXPECT_EQ(seen.size(), 20u);
}

// Two processes that start from the same state (as two starts of one program do) must still
// make different keys; a seeded or unseeded C library generator would repeat them.
TEST(OlmWrapper, KeysDifferBetweenProcessesStartedAlike) {
  // Each child makes its key after fork, so both start from this process's identical memory; the
  // key returns through a pipe.
  auto key_from_child = [] {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      ByteArray key = CppOlmAccount().curve25519IdentityKey();
      ssize_t ignored = write(fds[1], key.data(), key.size());
      (void)ignored;
      _exit(0);
    }
    // The parent closes its write end first, so read sees end of file instead of blocking if the
    // child writes nothing. In that case got is 0 or -1, the string is empty, and the size check
    // fails.
    close(fds[1]);
    char buffer[64] = {};
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0);
  };
  std::string first = key_from_child(), second = key_from_child();
  EXPECT_EQ(first.size(), 43u);
  EXPECT_NE(first, second);
}

TEST(OlmWrapper, RandomDataIsNotRepeated) {
  // A zero-length request gives an empty array; two 64-byte draws must differ.
  EXPECT_EQ(getRandomData(0).size(), 0u);
  ByteArray a = getRandomData(64), b = getRandomData(64);
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
}

TEST(OlmWrapper, ByteConversionsKeepEveryByte) {
  // The text holds a NUL, 0xff and 0x80. The test checks that the NUL survives and that 0xff reads
  // back as 255, not as a negative char.
  std::string text("a\0\xff\x80z", 5);
  ByteArray bytes = toByteArray(text);
  ASSERT_EQ(bytes.size(), 5u);
  EXPECT_EQ(bytes[1], 0u);
  EXPECT_EQ(bytes[2], 0xffu);
  EXPECT_EQ(toString(bytes), text);
}

TEST(OlmWrapper, EncryptThenDecryptReturnsTheText) {
  auto receiver = AccountWithOneKey();
  // The texts are a tiny one, a 100000-byte one, multi-byte UTF-8 with control characters, and one
  // with an embedded NUL. Type 0 is libolm's pre-key message type.
  const std::vector<std::string> texts = {"{}", std::string(100000, 'x'), "\xe2\x82\xac \n\t",
                                          std::string("nul\0inside", 10)};
  for (const std::string& text : texts) {
    auto message = EncryptTo(*receiver, text);
    EXPECT_EQ(message->messageType(), 0u);
    EXPECT_FALSE(message->cipherText().empty());
    EXPECT_EQ(DecryptWith(receiver, message), text);
  }
}

TEST(OlmWrapper, OneAccountOpensManyInboundSessionsWithItsOneKey) {
  auto receiver = AccountWithOneKey();
  for (int i = 0; i < 5; ++i) {
    std::string text = "message " + std::to_string(i);
    EXPECT_EQ(DecryptWith(receiver, EncryptTo(*receiver, text)), text);
  }
  // Five senders all used the receiver's one one-time key, and it is still listed afterwards, so
  // opening inbound sessions has not removed it.
  EXPECT_EQ(receiver->oneTimeKeys()["curve25519"].size(), 1u);
}

TEST(OlmWrapper, InboundSessionChecksTheSenderWhenGivenItsKey) {
  auto receiver = AccountWithOneKey();
  auto sender = std::make_shared<CppOlmAccount>();
  OutboundSession out(sender, receiver->curve25519IdentityKey(), receiver->curve25519OneTimeKey());
  auto message = out.encrypt("hello");
  // The third argument is the expected sender's identity key; another account's key must make the
  // constructor throw an OlmError.
  InboundSession in(receiver, message, sender->curve25519IdentityKey());
  EXPECT_EQ(in.decrypt(message), "hello");

  auto error = CatchOlmError([&] {
    InboundSession wrong(receiver, message, AccountWithOneKey()->curve25519IdentityKey());
  });
  ASSERT_NE(error, nullptr);
  EXPECT_NE(dynamic_cast<OlmError*>(error.get()), nullptr);
}

TEST(OlmWrapper, EmptyArgumentsFailWithTheirText) {
  auto account = AccountWithOneKey();
  ByteArray key = account->curve25519IdentityKey();
  struct Case {
    const char* name;
    std::function<void()> action;
    std::string what;
  } cases[] = {
      {"empty identity key is checked before the one-time key",
       [&] { OutboundSession s(account, ByteArray(), ByteArray()); }, "Identity key is empty"},
      {"empty one-time key", [&] { OutboundSession s(account, key, ByteArray()); },
       "One time key is empty"},
      {"empty message", [&] { _CppOlmMessage m(ByteArray(), 0); }, "Ciphertext is empty"},
      {"empty pre-key message", [&] { PreKeyMessage m{ByteArray()}; }, "Ciphertext is empty"},
  };
  for (const Case& c : cases) {
    auto error = CatchOlmError(c.action);
    ASSERT_NE(error, nullptr) << c.name;
    EXPECT_NE(dynamic_cast<InvalidArgument*>(error.get()), nullptr) << c.name;
    EXPECT_EQ(error->what(), c.what) << c.name;
  }
}

TEST(OlmWrapper, NotAMessageFailsWithLibolmErrorName) {
  auto account = AccountWithOneKey();
  // Text that is not base64 fails as INVALID_BASE64, while text that decodes but is no valid
  // message fails with some BAD_MESSAGE_ name; the prefix check accepts any of those.
  for (const std::string text : {"not a libolm message", "AAAA", "!!!!"}) {
    auto message = std::make_shared<PreKeyMessage>(toByteArray(text));
    auto error = CatchOlmError([&] { InboundSession s(account, message); });
    ASSERT_NE(error, nullptr) << text;
    bool base64 = dynamic_cast<Base64Error*>(error.get()) != nullptr;
    bool format = dynamic_cast<MessageError*>(error.get()) != nullptr;
    EXPECT_TRUE(base64 || format) << text << ": " << error->what();
    EXPECT_TRUE(std::string(error->what()) == "INVALID_BASE64" ||
                std::string(error->what()).rfind("BAD_MESSAGE", 0) == 0)
        << error->what();
  }
}

TEST(OlmWrapper, MessageForAnotherAccountFailsWithBadMessageKeyId) {
  auto intended = AccountWithOneKey();
  auto other = AccountWithOneKey();
  // The message was made for intended's one-time key, which other does not hold.
  auto message = EncryptTo(*intended, "secret");
  auto error = CatchOlmError([&] { InboundSession s(other, message); });
  ASSERT_NE(error, nullptr);
  EXPECT_NE(dynamic_cast<MessageError*>(error.get()), nullptr);
  EXPECT_STREQ(error->what(), "BAD_MESSAGE_KEY_ID");
}

TEST(OlmWrapper, TamperedMessageFailsWithBadMac) {
  auto receiver = AccountWithOneKey();
  ByteArray text = EncryptTo(*receiver, "a text long enough to tamper with")->cipherText();
  // A changed character near the end hits the MAC, not the header.
  char& c = reinterpret_cast<char&>(text[text.size() - 3]);
  // The character is always replaced with a different one, so the ciphertext always changes.
  c = c == 'A' ? 'B' : 'A';
  auto tampered = std::make_shared<PreKeyMessage>(text);
  std::unique_ptr<std::exception> error = CatchOlmError([&] { DecryptWith(receiver, tampered); });
  ASSERT_NE(error, nullptr);
  EXPECT_NE(dynamic_cast<OlmError*>(error.get()), nullptr);
}

TEST(OlmWrapper, ErrorNamesMapToTheirClasses) {
  struct Case {
    std::string name;
    std::function<bool(std::exception*)> is;
  } cases[] = {
      {"NOT_ENOUGH_RANDOM", [](auto e) { return dynamic_cast<EntropyError*>(e) != nullptr; }},
      {"OUTPUT_BUFFER_TOO_SMALL", [](auto e) { return dynamic_cast<BufferError*>(e) != nullptr; }},
      {"OLM_INPUT_BUFFER_TOO_SMALL",
       [](auto e) { return dynamic_cast<BufferError*>(e) != nullptr; }},
      {"BAD_MESSAGE_VERSION", [](auto e) { return dynamic_cast<MessageError*>(e) != nullptr; }},
      {"BAD_MESSAGE_FORMAT", [](auto e) { return dynamic_cast<MessageError*>(e) != nullptr; }},
      {"BAD_MESSAGE_MAC", [](auto e) { return dynamic_cast<MessageError*>(e) != nullptr; }},
      {"BAD_MESSAGE_KEY_ID", [](auto e) { return dynamic_cast<MessageError*>(e) != nullptr; }},
      {"UNKNOWN_MESSAGE_INDEX", [](auto e) { return dynamic_cast<MessageError*>(e) != nullptr; }},
      {"INVALID_BASE64", [](auto e) { return dynamic_cast<Base64Error*>(e) != nullptr; }},
      {"BAD_ACCOUNT_KEY", [](auto e) { return dynamic_cast<AccountKeyError*>(e) != nullptr; }},
      {"UNKNOWN_PICKLE_VERSION", [](auto e) { return dynamic_cast<PickleError*>(e) != nullptr; }},
      {"CORRUPTED_PICKLE", [](auto e) { return dynamic_cast<PickleError*>(e) != nullptr; }},
      {"BAD_LEGACY_ACCOUNT_PICKLE",
       [](auto e) { return dynamic_cast<PickleError*>(e) != nullptr; }},
      {"BAD_SESSION_KEY", [](auto e) { return dynamic_cast<SessionKeyError*>(e) != nullptr; }},
      {"BAD_SIGNATURE", [](auto e) { return dynamic_cast<SignatureError*>(e) != nullptr; }},
      {"SOMETHING_NEW", [](auto e) { return typeid(*e) == typeid(OlmError); }},
  };
  for (const Case& c : cases) {
    auto error = CatchOlmError([&] { ThrowOlmError(c.name); });
    ASSERT_NE(error, nullptr) << c.name;
    EXPECT_TRUE(c.is(error.get())) << c.name;
    EXPECT_EQ(error->what(), c.name);
  }
  // SUCCESS is not an error, so nothing is thrown.
  EXPECT_EQ(CatchOlmError([] { ThrowOlmError("SUCCESS"); }), nullptr);
}

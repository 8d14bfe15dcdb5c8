/*
 * Tests OlmUtil's request wrapping and reply opening without any network. WrapRequest adds BIK and
 * BOTK headers and leaves an account waiting in the static olmUtilMap_, keyed by the BIK value.
 * GetReply uses a reply's BIK header to find that account and decrypt the body, and gives a null
 * array on any failure. CannedReply supplies already finished replies with chosen headers and
 * bodies. Seal builds encrypted bodies the same way the service sends them.
 */
#include "olm_util.h"

#include "api_test_env.h"

#include "rpc/cpp_olm_account.h"
#include "rpc/olm_utils.h"
#include "rpc/outbound_session.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>
#include <string>

namespace tavrinvpn {
namespace {

// A finished reply with chosen headers and body, as the network would deliver it.
class CannedReply : public QNetworkReply {
 public:
  // A null bik leaves the BIK header off entirely, while an empty but non-null one sets it blank.
  // The tests use both to cover a missing header and an empty one.
  CannedReply(const QByteArray& bik, const QByteArray& body) {
    if (!bik.isNull()) {
      setRawHeader("BIK", bik);
    }
    buffer_.setData(body);
    buffer_.open(QIODevice::ReadOnly);
    // The reply itself must be open for reads to reach readData. setFinished marks it as an
    // already delivered reply.
    open(QIODevice::ReadOnly);
    setFinished(true);
  }
  void abort() override {}
  // Adds the base class count, so bytes that QIODevice has already buffered are counted along with
  // what remains in buffer_.
  qint64 bytesAvailable() const override {
    return buffer_.bytesAvailable() + QNetworkReply::bytesAvailable();
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override { return buffer_.read(data, maxSize); }

 private:
  QBuffer buffer_;
};

// What the service sends: a pre-key message to the request's two keys.
QByteArray Seal(const QByteArray& identityKey, const QByteArray& oneTimeKey,
                const std::string& text) {
  auto sender = std::make_shared<olmcpp::CppOlmAccount>();
  // Each call uses a new sender account, so every sealed body is a fresh pre-key message to the
  // given identity key and one-time key.
  olmcpp::OutboundSession session(sender, olmcpp::toByteArray(identityKey.toStdString()),
                                  olmcpp::toByteArray(oneTimeKey.toStdString()));
  return QByteArray::fromStdString(olmcpp::toString(session.encrypt(text)->cipherText()));
}

struct Wrapped {
  QNetworkRequest request;
  QByteArray key;
};

Wrapped Wrap() {
  Wrapped wrapped;
  // false asks for wrapping. The returned key is also the BIK header value and the olmUtilMap_
  // key, as the next test checks.
  wrapped.key = OlmUtil::WrapRequest(&wrapped.request, false);
  return wrapped;
}

class OlmUtilTest : public ::testing::Test {
 protected:
  void SetUp() override { ApiTestEnv::Get(); }
};

TEST_F(OlmUtilTest, SkipAddsNoHeadersAndNoAccount) {
  QNetworkRequest request;
  // Counted before the call because the map is static and other tests leave accounts waiting in
  // it.
  const std::size_t waiting = OlmUtil::olmUtilMap_.size();
  EXPECT_TRUE(OlmUtil::WrapRequest(&request, true).isNull());
  EXPECT_FALSE(request.hasRawHeader("BIK"));
  EXPECT_FALSE(request.hasRawHeader("BOTK"));
  EXPECT_EQ(OlmUtil::olmUtilMap_.size(), waiting);
}

TEST_F(OlmUtilTest, EachReplyOpensOnlyWithItsOwnAccountAndOnlyOnce) {
  Wrapped a = Wrap();
  Wrapped b = Wrap();
  ASSERT_EQ(a.key.size(), 43);
  EXPECT_EQ(a.request.rawHeader("BIK"), a.key);
  EXPECT_EQ(a.request.rawHeader("BOTK").size(), 43);
  EXPECT_NE(a.key, b.key);
  EXPECT_EQ(OlmUtil::olmUtilMap_.count(a.key), 1u);

  // Sealed to a's keys but naming b: b cannot open it, and b keeps waiting.
  const QByteArray toA = Seal(a.key, a.request.rawHeader("BOTK"), R"({"code":200})");
  CannedReply misdirected(b.key, toA);
  // b's account cannot decrypt a body sealed to a's keys. b is still in the map afterwards, so a
  // failed open does not consume the account.
  EXPECT_TRUE(OlmUtil::GetReply(&misdirected, false).isNull());
  EXPECT_EQ(OlmUtil::olmUtilMap_.count(b.key), 1u);

  CannedReply forA(a.key, toA);
  EXPECT_EQ(OlmUtil::GetReply(&forA, false), R"({"code":200})");
  // A successful open removes a's account, so the later reply sealed to a's keys finds no account
  // and gives null.
  EXPECT_EQ(OlmUtil::olmUtilMap_.count(a.key), 0u);

  CannedReply again(a.key, Seal(a.key, a.request.rawHeader("BOTK"), "{}"));
  EXPECT_TRUE(OlmUtil::GetReply(&again, false).isNull());

  CannedReply forB(b.key, Seal(b.key, b.request.rawHeader("BOTK"), "{\"é\":1}"));
  // Compared as text decoded from UTF-8, so the non-ASCII character checks that the plaintext
  // survives the round trip unchanged.
  EXPECT_EQ(QString::fromUtf8(OlmUtil::GetReply(&forB, false)), QString::fromUtf8("{\"é\":1}"));
}

TEST_F(OlmUtilTest, UndecryptableBodiesGiveNullAndKeepTheAccountWaiting) {
  Wrapped w = Wrap();
  auto other = std::make_shared<olmcpp::CppOlmAccount>();
  other->generateOneTimeKeys(1);
  const QByteArray otherKey =
      QByteArray::fromStdString(olmcpp::toString(other->curve25519OneTimeKey()));
  const QByteArray bodies[] = {
      R"({"code":200,"msg":"success","api":"/open/pc/login"})",
      // Right identity key, one-time key of another account.
      Seal(w.key, otherKey, "{}"),
      "",
      "AwogAAAA!!not base64",
  };
  for (const QByteArray& body : bodies) {
    CannedReply reply(w.key, body);
    EXPECT_TRUE(OlmUtil::GetReply(&reply, false).isNull()) << body.toStdString();
    EXPECT_EQ(OlmUtil::olmUtilMap_.count(w.key), 1u);
  }
  // A missing BIK header and an empty one both give null, even though the body is sealed to w's
  // keys.
  CannedReply unnamed(QByteArray(), Seal(w.key, w.request.rawHeader("BOTK"), "{}"));
  EXPECT_TRUE(OlmUtil::GetReply(&unnamed, false).isNull());
  CannedReply empty("", Seal(w.key, w.request.rawHeader("BOTK"), "{}"));
  EXPECT_TRUE(OlmUtil::GetReply(&empty, false).isNull());
  // The account still opens the reply that is really meant for it.
  CannedReply right(w.key, Seal(w.key, w.request.rawHeader("BOTK"), "ok"));
  EXPECT_EQ(OlmUtil::GetReply(&right, false), "ok");
}

TEST_F(OlmUtilTest, RawReadsBodyAsItIs) {
  CannedReply reply(QByteArray(), "plain \x01 bytes");
  // With true the body is returned unchanged: no header is needed and nothing is decrypted.
  EXPECT_EQ(OlmUtil::GetReply(&reply, true), "plain \x01 bytes");
}

}  // namespace
}  // namespace tavrinvpn

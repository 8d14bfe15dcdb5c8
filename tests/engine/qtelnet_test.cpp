// The telnet client against a local peer that sends negotiation bytes and reads the answers.
#include "engine_test_env.h"
#include "qtelnet.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using enginetest::WaitUntil;

// Each value is narrowed to char, so 255 becomes the single byte 0xFF.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

// The standard telnet command bytes used to build what the peer sends.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240,
              EOR = 239;

class QTelnetTest : public ::testing::Test {
 protected:
  // Listens on an ephemeral loopback port and connects the client. It then waits first for the
  // server to see the connection and then for the client to report itself connected; peer_ holds
  // the accepted socket.
  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    telnet_ = std::make_unique<QTelnet>();
    // Every newData payload is appended to data_, so tests can check what reached the application
    // once commands were removed.
    QObject::connect(telnet_.get(), &QTelnet::newData,
                     [this](const char* data, int len) { data_.append(data, len); });
    telnet_->connectToHost("127.0.0.1", server_.serverPort());
    ASSERT_TRUE(WaitUntil([this] { return server_.hasPendingConnections(); }, 5000));
    peer_.reset(server_.nextPendingConnection());
    ASSERT_TRUE(WaitUntil([this] { return telnet_->isConnected(); }, 5000));
  }

  // Sends bytes from the peer; returns what the client answered within a short while.
  QByteArray Exchange(const QByteArray& bytes, int expectBytes) {
    peer_->write(bytes);
    peer_->flush();
    QByteArray answer;
    // With expectBytes above 0, the wait ends once that many bytes have arrived, or after 5 s at
    // most. With 0 the predicate never holds, so it waits the full 300 ms to catch any unexpected
    // answer.
    WaitUntil(
        [&] {
          answer.append(peer_->readAll());
          return answer.size() >= expectBytes && expectBytes > 0;
        },
        expectBytes > 0 ? 5000 : 300);
    // A final read picks up bytes that arrived after the last check.
    answer.append(peer_->readAll());
    return answer;
  }

  QTcpServer server_;
  std::unique_ptr<QTelnet> telnet_;
  std::unique_ptr<QTcpSocket> peer_;
  QByteArray data_;
};

struct NegotiationCase {
  const char* name;
  QByteArray received;
  QByteArray answer;
};

TEST_F(QTelnetTest, AnswersOptionNegotiationOnce) {
  // The rows run in order on one connection, so each "again" row sees the state left by the
  // earlier rows. Terminal type and option 200 are answered only the first time; window size is
  // answered every time.
  const NegotiationCase cases[] = {
      {"terminal type", Bytes({IAC, DO, 24}), Bytes({IAC, WILL, 24})},
      {"terminal type again", Bytes({IAC, DO, 24}), QByteArray()},
      {"window size", Bytes({IAC, DO, 31}), Bytes({IAC, WILL, 31})},
      {"window size again", Bytes({IAC, DO, 31}), Bytes({IAC, WILL, 31})},
      {"echo offered", Bytes({IAC, WILL, 1}), Bytes({IAC, DO, 1})},
      {"unknown offered", Bytes({IAC, WILL, 3}), Bytes({IAC, DONT, 3})},
      {"unknown asked", Bytes({IAC, DO, 200}), Bytes({IAC, WONT, 200})},
      {"unknown asked again", Bytes({IAC, DO, 200}), QByteArray()},
      {"end of record offered", Bytes({IAC, WILL, 25}), Bytes({IAC, DO, 25})},
  };
  for (const auto& c : cases) {
    // The expected answer's size sets how long Exchange waits; an empty answer gets the 300 ms
    // quiet window.
    EXPECT_EQ(Exchange(c.received, c.answer.size()), c.answer) << c.name;
  }
  // Negotiation bytes never reach data_.
  EXPECT_TRUE(data_.isEmpty());
}

TEST_F(QTelnetTest, TerminalTypeRequestIsAnsweredWithOurName) {
  // Expected reply: IAC SB, option 24, the value 0, the client's terminal name, then IAC SE. The
  // request carries the value 1 instead.
  QByteArray expected = Bytes({IAC, SB, 24, 0});
  expected.append("KorvelTerminal");
  expected.append(Bytes({IAC, SE}));
  EXPECT_EQ(Exchange(Bytes({IAC, SB, 24, 1, IAC, SE}), expected.size()), expected);
}

TEST_F(QTelnetTest, EchoNegotiationIsSignalled) {
  QSignalSpy echo(telnet_.get(), &QTelnet::echoLocal);
  // Each exchange waits for the three-byte answer, so the signal has been emitted before the spy
  // is counted.
  Exchange(Bytes({IAC, WILL, 1}), 3);
  Exchange(Bytes({IAC, WONT, 1}), 3);
  ASSERT_EQ(echo.size(), 2);
  // WILL ECHO yields echoLocal(false), and WONT ECHO yields echoLocal(true).
  EXPECT_FALSE(echo[0][0].toBool());
  EXPECT_TRUE(echo[1][0].toBool());
}

TEST_F(QTelnetTest, DataLosesCommandsAndLineEndsBecomeOneLineFeed) {
  QSignalSpy records(telnet_.get(), &QTelnet::endOfRecord);
  // Traced: CR LF becomes LF, IAC IAC becomes one 0xFF, and IAC EOR is dropped and signalled. The
  // lone CR between c and d is dropped, and the two LFs before e become one, giving 8 bytes.
  Exchange(QByteArray("a\r\nb") + Bytes({IAC, IAC}) + Bytes({IAC, EOR}) + "c\rd\n\ne", 0);
  ASSERT_TRUE(WaitUntil([this] { return data_.size() >= 8; }, 5000));
  EXPECT_EQ(data_, QByteArray("a\nb") + Bytes({255}) + "cd\ne");
  EXPECT_EQ(records.size(), 1);
}

TEST_F(QTelnetTest, CommandSplitAcrossReadsIsUnderstood) {
  // A lone IAC draws no answer and is held; the DO 1 in the next read completes the command.
  EXPECT_TRUE(Exchange(Bytes({IAC}), 0).isEmpty());
  EXPECT_EQ(Exchange(Bytes({DO, 1}), 3), Bytes({IAC, WILL, 1}));
}

TEST_F(QTelnetTest, SendDataTranslatesLineEndsUntilBinaryModeAndDoublesIac) {
  // Outside binary mode CR goes out as CR NUL and LF as CR LF, so the two line-end bytes become
  // four. The 0xFF is doubled.
  telnet_->sendData(QByteArray("\r\n") + Bytes({255}));
  QByteArray sent;
  WaitUntil([&] { return (sent += peer_->readAll()).size() >= 6; }, 5000);
  EXPECT_EQ(sent, Bytes({13, 0, 13, 10, 255, 255}));

  // DO 0 (binary transmission) is accepted and turns binary mode on. After that CR and LF pass
  // unchanged, but 0xFF is still doubled.
  EXPECT_EQ(Exchange(Bytes({IAC, DO, 0}), 3), Bytes({IAC, WILL, 0}));
  EXPECT_TRUE(telnet_->testBinaryMode());
  telnet_->sendData(QByteArray("\r\n") + Bytes({255}));
  sent.clear();
  WaitUntil([&] { return (sent += peer_->readAll()).size() >= 4; }, 5000);
  EXPECT_EQ(sent, Bytes({13, 10, 255, 255}));
}

TEST_F(QTelnetTest, CustomLineEndsAreSharedAndSeparate) {
  // writeCustomCRLF sends the pair set here (10, 0), while writeCustomCR sends 13, 0, as the
  // expected bytes show. The later setCustomCRLF(13, 10) does not alter bytes already written.
  telnet_->setCustomCRLF(10, 0);
  telnet_->writeCustomCRLF();
  telnet_->writeCustomCR();
  telnet_->setCustomCRLF(13, 10);
  QByteArray sent;
  WaitUntil([&] { return (sent += peer_->readAll()).size() >= 4; }, 5000);
  EXPECT_EQ(sent, Bytes({10, 0, 13, 0}));
}

TEST_F(QTelnetTest, EveryHighOptionByteIsAnsweredOnceAndKeptApart) {
  for (int command : {DO, WILL, DONT, WONT}) {
    // Requests for an unhandled option are refused: DO and DONT with WONT, WILL and WONT with
    // DONT. Every option from 128 to 255 gets its own answer.
    const int reply = command == DO || command == DONT ? WONT : DONT;
    QByteArray requests, answers;
    for (int option = 128; option <= 255; ++option) {
      requests += Bytes({IAC, command, option});
      answers += Bytes({IAC, reply, option});
    }
    EXPECT_EQ(Exchange(requests, answers.size()), answers) << command;
    // Repeating the same 128 requests draws no reply, since each refusal is remembered.
    EXPECT_EQ(Exchange(requests, 0), QByteArray()) << "already answered: " << command;
  }
  // The low options keep entries of their own, and the receive state was never disturbed.
  EXPECT_EQ(Exchange(Bytes({IAC, DO, 24}), 3), Bytes({IAC, WILL, 24}));
  EXPECT_EQ(Exchange(Bytes({IAC, DO, 24}), 0), QByteArray());
  EXPECT_TRUE(data_.isEmpty());
}

TEST_F(QTelnetTest, EndlessSubnegotiationIsBoundedAndTheSessionGoesOn) {
  // 200000 filler bytes sit inside one subnegotiation. The client must still answer once IAC SE
  // arrives, so the leading request byte 1 has to survive the flood.
  QByteArray flood = Bytes({IAC, SB, 24, 1});
  flood.append(QByteArray(200000, 'x'));
  flood.append(Bytes({IAC, SE}));
  QByteArray expected = Bytes({IAC, SB, 24, 0});
  expected.append("KorvelTerminal");
  expected.append(Bytes({IAC, SE}));
  EXPECT_EQ(Exchange(flood, expected.size()), expected) << "the request byte is kept";
  // An ordinary negotiation afterwards shows the receive state is back to normal.
  EXPECT_EQ(Exchange(Bytes({IAC, DO, 1}), 3), Bytes({IAC, WILL, 1}));
  EXPECT_TRUE(data_.isEmpty());
}

TEST_F(QTelnetTest, PeerThatReadsItsAnswersIsAnsweredInFullHoweverMuchItAsks) {
  // Far more answers than the client lets wait unsent; a peer that reads keeps the queue short.
  QByteArray requests;
  // 100000 DO 31 requests, 300000 bytes. Each draws a three-byte WILL 31, so Exchange reads until
  // just as many bytes have come back.
  for (int i = 0; i < 100000; ++i) requests.append(Bytes({IAC, DO, 31}));
  const QByteArray answers = Exchange(requests, requests.size());
  EXPECT_EQ(answers.size(), requests.size());
  EXPECT_EQ(answers.left(3), Bytes({IAC, WILL, 31}));
  // The connection survives the burst.
  EXPECT_TRUE(telnet_->isConnected());
}

}  // namespace

// The reachability probe against local listeners: one that accepts, one that refuses and one
// whose accept queue is full, so that connection attempts hang as on a silent node.
#include "engine_test_env.h"
#include "peak_memory.h"
#include "telnet_proxy.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace tavrinvpn {
namespace {

using enginetest::ListenOnLoopback;
using enginetest::WaitUntil;

// Loopback target; the port goes in ps_port.
ProxyProfile Node(int port) {
  ProxyProfile p;
  p.ip = "127.0.0.1";
  p.ps_port = port;
  return p;
}

// A listener that never accepts and whose queue is already full: new attempts go unanswered.
class SilentListener {
 public:
  SilentListener() {
    sockaddr_in addr{};
    // ListenOnLoopback fills addr, and the ephemeral port is read back from it.
    fd_ = ListenOnLoopback(SOCK_NONBLOCK, 0, addr);
    port_ = ntohs(addr.sin_port);
    // With a backlog of 0 the queue holds one connection: this one.
    filler_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // The non-blocking connect returns at once. The 100 ms sleep lets the kernel queue it before
    // any probe connects.
    connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    QThread::msleep(100);
  }
  ~SilentListener() {
    close(filler_);
    // Accepted sockets stay open until destruction, so those peers remain connected.
    for (int fd : accepted_) close(fd);
    close(fd_);
  }
  int Port() const { return port_; }
  // Takes everything queued, making room for attempts that are retried later.
  void Drain() {
    for (;;) {
      int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK);
      // accept4 on the non-blocking socket fails once the queue is empty, which ends the loop.
      if (fd < 0) break;
      accepted_.push_back(fd);
    }
  }
  size_t Accepted() const { return accepted_.size(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  int filler_ = -1;
  std::vector<int> accepted_;
};

// A node that, once a client connects, sends "IAC DO 31" (window size) without end and never
// reads, for at most `floodMs`; it notes whether the client dropped the connection meanwhile.
class FloodingNode {
 public:
  explicit FloodingNode(int floodMs) {
    sockaddr_in addr{};
    // Listener with backlog 1; Run, on its own thread, waits for a single client.
    fd_ = ListenOnLoopback(0, 1, addr);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, floodMs] { Run(floodMs); });
  }
  ~FloodingNode() {
    shutdown(fd_, SHUT_RDWR);  // ends a pending accept
    thread_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  bool Done() const { return done_; }
  bool Dropped() const { return dropped_; }
  long long Sent() const { return sent_; }

 private:
  void Run(int floodMs) {
    const int client = accept(fd_, nullptr, nullptr);
    if (client >= 0) {
      // A 100 ms send timeout keeps each blocked send short, so the time limit is checked often. A
      // timed-out send fails with EAGAIN or EWOULDBLOCK and is retried.
      timeval wait{0, 100000};
      setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
      std::string requests;
      // 16384 copies of the three-byte request, 49152 bytes per send.
      for (int i = 0; i < 16384; ++i) requests += "\xff\xfd\x1f";
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(floodMs);
      while (std::chrono::steady_clock::now() < end) {
        // MSG_NOSIGNAL makes a closed peer show up as an error instead of raising SIGPIPE.
        const ssize_t n = send(client, requests.data(), requests.size(), MSG_NOSIGNAL);
        if (n > 0) {
          sent_ += n;
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          dropped_ = true;
          break;
        }
      }
      close(client);
    }
    // Set even when accept failed after the destructor's shutdown, so the destructor's join and
    // Done agree.
    done_ = true;
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<bool> dropped_{false};
  std::atomic<long long> sent_{0};
};

class TelnetProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureQtApp(); }
  std::vector<bool> results_;
  // Results are appended in order, so a test can check both the value and that it came exactly
  // once.
  std::function<void(bool)> Record() {
    return [this](bool ok) { results_.push_back(ok); };
  }
};

TEST_F(TelnetProxyTest, ReachableNodeReportsTrueOnceAndTheTimerNeverFires) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  auto probe = std::make_shared<TelnetProxy>(Node(server.serverPort()), Record());
  QElapsedTimer elapsed;
  elapsed.start();
  probe->ConnectToRemoteHost();
  ASSERT_TRUE(WaitUntil([this] { return !results_.empty(); }, 5000));
  // Success must arrive well before the time-out. 2850 in the next test is 3000 ms less the 5%
  // early margin.
  EXPECT_LT(elapsed.elapsed(), 2800);
  // Waits past the time-out to show that the timer adds no second report.
  WaitUntil([] { return false; }, 3500);
  EXPECT_EQ(results_, std::vector<bool>{true});
}

TEST_F(TelnetProxyTest, RefusedAndSilentNodesReportFalseOnlyAtTheTimeout) {
  // FreePort gives a port with no listener, so the connect is refused at once, while the silent
  // listener leaves attempts hanging.
  const int refusedPort = enginetest::FreePort();
  SilentListener silent;
  for (int port : {refusedPort, silent.Port()}) {
    results_.clear();
    auto probe = std::make_shared<TelnetProxy>(Node(port), Record());
    QElapsedTimer elapsed;
    elapsed.start();
    probe->ConnectToRemoteHost();
    // Two seconds pass with no result: a refusal is not reported early.
    WaitUntil([] { return false; }, 2000);
    EXPECT_TRUE(results_.empty()) << "nothing before the time-out, port " << port;
    ASSERT_TRUE(WaitUntil([this] { return !results_.empty(); }, 5000));
    // Coarse timers may fire up to 5% early.
    EXPECT_GE(elapsed.elapsed(), 2850);
    EXPECT_EQ(results_, std::vector<bool>{false});
  }
}

TEST_F(TelnetProxyTest, DestroyedProbeReportsNothing) {
  SilentListener silent;
  auto probe = std::make_shared<TelnetProxy>(Node(silent.Port()), Record());
  probe->ConnectToRemoteHost();
  // The last reference is dropped while the attempt hangs; the callback must stay silent even past
  // the time-out.
  probe.reset();
  WaitUntil([] { return false; }, 3500);
  EXPECT_TRUE(results_.empty());
}

TEST_F(TelnetProxyTest, ProbeWithoutCallbackIsHarmless) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  auto reachable = std::make_shared<TelnetProxy>(Node(server.serverPort()), nullptr);
  auto unreachable = std::make_shared<TelnetProxy>(Node(enginetest::FreePort()), nullptr);
  reachable->ConnectToRemoteHost();
  unreachable->ConnectToRemoteHost();
  EXPECT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }, 5000));
  // Runs past the time-out so both outcomes reach the missing callback; the test passes if nothing
  // crashes.
  WaitUntil([] { return false; }, 3300);
}

TEST_F(TelnetProxyTest, OwnerMayDropTheProbeInsideItsCallback) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  // One reachable port and one refused port, so the callback is reached through success and
  // through the time-out.
  for (int port : {int(server.serverPort()), enginetest::FreePort()}) {
    std::shared_ptr<TelnetProxy> owner;
    std::weak_ptr<TelnetProxy> watch;
    bool aliveInCallback = false;
    int calls = 0;
    owner = std::make_shared<TelnetProxy>(Node(port), [&](bool) {
      ++calls;
      owner.reset();  // the connect flow replaces the probe from inside its callback
      // watch is checked after the reset: the probe must still exist while its own callback runs.
      aliveInCallback = !watch.expired();
    });
    watch = owner;
    owner->ConnectToRemoteHost();
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }, 5000)) << port;
    EXPECT_TRUE(aliveInCallback) << "destruction waits for the event loop";
    EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }, 1000)) << port;
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(TelnetProxyTest, ReplacedProbeStaysSilentEvenWhenItsNodeAnswersLater) {
  SilentListener silent;
  std::shared_ptr<TelnetProxy> owner;
  int calls = 0;
  size_t acceptedBefore = 0;
  owner = std::make_shared<TelnetProxy>(Node(silent.Port()), [&](bool ok) {
    ++calls;
    EXPECT_FALSE(ok);
    owner.reset();
    // The node now takes connections; the dropped probe's retried attempt gets through while
    // the owner is busy in a nested event loop (as with a modal dialog).
    silent.Drain();
    acceptedBefore = silent.Accepted();
    QEventLoop nested;
    QTimer drain;
    QObject::connect(&drain, &QTimer::timeout, [&] { silent.Drain(); });
    drain.start(50);
    // The nested loop runs 6.5 s, long enough for the dropped probe's retried connect to reach the
    // drained listener.
    QTimer::singleShot(6500, &nested, &QEventLoop::quit);
    nested.exec();
  });
  owner->ConnectToRemoteHost();
  ASSERT_TRUE(WaitUntil([&] { return calls > 0; }, 15000));
  EXPECT_GT(silent.Accepted(), acceptedBefore) << "the late attempt did connect";
  WaitUntil([] { return false; }, 300);
  // Still one call: the dropped probe's late connection reports nothing.
  EXPECT_EQ(calls, 1);
}

TEST_F(TelnetProxyTest, NodeFloodingOptionRequestsCannotGrowTheClient) {
  FloodingNode node(4000);
  // PeakMemory is created before the probe, so its growth covers the whole 4 s flood.
  const PeakMemory memory;
  auto probe = std::make_shared<TelnetProxy>(Node(node.Port()), Record());
  probe->ConnectToRemoteHost();
  ASSERT_TRUE(WaitUntil([&] { return node.Done(); }, 10000));
  // Dropped means the client closed the connection before the 4 s ran out.
  EXPECT_TRUE(node.Dropped()) << "the client let " << node.Sent() << " bytes of requests through";
  // The peak may grow by less than 8 MiB.
  EXPECT_LT(memory.GrowthKiB(), 8 * 1024) << "peak above " << memory.StartKiB() << " KiB";
  WaitUntil([] { return false; }, 300);
  // The probe still reports one success, since the connection itself was made.
  EXPECT_EQ(results_, std::vector<bool>{true});
}

// The probe's log lines, as the info channel receives them.
std::vector<QString>* g_infoLines = nullptr;

// Keeps only info messages, and only while g_infoLines points at a vector.
void RecordInfo(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtInfoMsg && g_infoLines) g_infoLines->push_back(message);
}

TEST_F(TelnetProxyTest, LogLinesAreThePlainTextsWithoutQuotingOrExtraBlanks) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  const QString port = QString::number(server.serverPort());
  std::vector<QString> lines;
  g_infoLines = &lines;
  QtMessageHandler previous = qInstallMessageHandler(RecordInfo);
  auto probe = std::make_shared<TelnetProxy>(Node(server.serverPort()), Record());
  probe->ConnectToRemoteHost();
  const bool reported = WaitUntil([this] { return !results_.empty(); }, 5000);
  probe->ConnectToRemoteHost();  // connected: the probe disconnects first
  // HandleTimeout is called directly, so the time-out line appears without waiting for the timer.
  probe->HandleTimeout();
  // The previous handler is restored before any assertion can return early, so RecordInfo never
  // stays installed with g_infoLines pointing at a dead vector.
  qInstallMessageHandler(previous);
  g_infoLines = nullptr;
  ASSERT_TRUE(reported);

  // Seven lines in order: the first ping and its completion; the second ping, the forced
  // disconnect with host and port, its completion and the new completion; then the time-out. \d+
  // stands for any number.
  const QRegularExpression expected[] = {
      QRegularExpression("^Ping: 127\\.0\\.0\\.1$"),
      QRegularExpression("^Ping Completed: \\d+$"),
      QRegularExpression("^Ping: 127\\.0\\.0\\.1$"),
      QRegularExpression("^Ping Disconnect First: 127\\.0\\.0\\.1:" + port + "$"),
      QRegularExpression("^Ping Disconnect Completed: \\d+$"),
      QRegularExpression("^Ping Completed: \\d+$"),
      QRegularExpression("^Ping Timeout: 127\\.0\\.0\\.1$")};
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(expected[i].match(lines[i]).hasMatch()) << lines[i].toStdString();
  }
}

}  // namespace
}  // namespace tavrinvpn

// The built TavrinVPNHelper against hostile local callers: idle and slow connections, bodies
// beyond its bounds, and a TUN core that someone else could change.
#include "helper_calls.h"
#include "helper_process.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A raw connection to the helper, closed with the object.
class Socket {
 public:
  // connect has no timeout; on failure connected_ stays false and fd_ is still closed by the
  // destructor.
  Socket() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(15866);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~Socket() { close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool Connected() const { return connected_; }
  bool Send(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      // MSG_NOSIGNAL makes a closed peer give an error return instead of SIGPIPE; any error or
      // zero-byte send ends with false.
      ssize_t n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  // Everything the helper sends until it closes the connection or `limit` passes.
  std::string ReadUntilClosed(std::chrono::milliseconds limit, bool* closed = nullptr) {
    // The deadline is fixed once, and each poll waits only the time left; a poll timeout or error
    // returns the text so far without setting closed, while recv giving 0 or an error sets it.
    std::string text;
    auto end = Clock::now() + limit;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      pollfd readable{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[4096];
      ssize_t n = recv(fd_, chunk, sizeof(chunk), 0);
      if (n <= 0) {
        if (closed != nullptr) *closed = true;
        break;
      }
      text.append(chunk, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A line of /proc/<pid>/status in kB, such as "VmHWM".
long StatusKb(pid_t pid, const std::string& field) {
  // Matches the field name plus colon at a line's start; stol skips the spaces and stops at " kB",
  // so "VmHWM:    1234 kB" gives 1234, and a missing field gives -1.
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

class HelperBoundary : public ::testing::Test {
 protected:
  // As in the black-box fixture, each test gets a fresh helper that must serve before the body
  // runs.
  void SetUp() override { ASSERT_TRUE(helper_.WaitUntilServing()) << helper_.Stderr(); }
  HelperProcess helper_{kHelper};
};

}  // namespace

TEST_F(HelperBoundary, CallsAreAnsweredWhileIdleAndSlowCallersHoldConnections) {
  std::vector<std::unique_ptr<Socket>> idle, slow;
  // 64 connections never send anything; 16 get the request one byte at a time.
  for (int i = 0; i < 64; ++i) idle.push_back(std::make_unique<Socket>());
  for (int i = 0; i < 16; ++i) slow.push_back(std::make_unique<Socket>());
  for (auto& socket : idle) ASSERT_TRUE(socket->Connected());
  for (auto& socket : slow) ASSERT_TRUE(socket->Connected());
  const std::string request =
      "POST /get-keys HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}";
  std::atomic<bool> dripping{true};
  // A byte a second on every slow connection, so no single read ever waits long.
  std::thread dripper([&] {
    // One byte per second goes to each slow socket; the flag is checked every 50 ms, so stopping
    // takes about 50 ms at most.
    for (size_t at = 0; dripping && at < request.size(); ++at) {
      for (auto& socket : slow) socket->Send(request.substr(at, 1));
      for (int step = 0; dripping && step < 20; ++step) std::this_thread::sleep_for(50ms);
    }
  });
  // The destructor clears the flag and joins, so the thread is joined on every exit, including an
  // ASSERT's early return.
  struct Join {
    std::atomic<bool>& flag;
    std::thread& thread;
    ~Join() {
      flag = false;
      thread.join();
    }
  } join{dripping, dripper};
  // Gives the slow connections a byte or two before the timed calls.
  std::this_thread::sleep_for(1500ms);

  auto start = Clock::now();
  Keys keys = GetKeys();
  EXPECT_EQ(keys.oik.size(), 43u);
  EncryptedRequest call;
  EXPECT_EQ(call.Call(), "OK");
  EXPECT_LT(Clock::now() - start, 5s) << "within the client's deadline";

  // A request has a deadline from its first byte, however steadily the rest comes; an idle
  // connection has one too. Both end well before the drip would.
  for (auto& socket : slow) {
    bool closed = false;
    // The request is about 65 bytes, so the drip would need over a minute; an empty reply within
    // 10 s means the helper closed the connection at its own deadline.
    EXPECT_EQ(socket->ReadUntilClosed(10s, &closed), "");
    EXPECT_TRUE(closed);
  }
  for (auto& socket : idle) {
    bool closed = false;
    socket->ReadUntilClosed(10s, &closed);
    EXPECT_TRUE(closed);
  }
  EncryptedRequest after;
  EXPECT_EQ(after.Call(), "OK");
}

TEST_F(HelperBoundary, NewCallerGetsInWhenTheConnectionsAreAllHeld) {
  // Beyond the 256 connections the helper holds at once.
  std::vector<std::unique_ptr<Socket>> held;
  // 300 connections are opened and held, more than the helper holds at once.
  for (int i = 0; i < 300; ++i) {
    held.push_back(std::make_unique<Socket>());
    ASSERT_TRUE(held.back()->Connected());
  }
  auto start = Clock::now();
  EncryptedRequest call;
  EXPECT_EQ(call.Call(), "OK");
  EXPECT_LT(Clock::now() - start, 5s) << "within the client's deadline";
  // The connections that waited longest made room.
  bool closed = false;
  // The first connection opened is the one expected to be closed.
  held.front()->ReadUntilClosed(1s, &closed);
  EXPECT_TRUE(closed);
}

TEST_F(HelperBoundary, KeptConnectionAnswersRequestsSentTogetherThenCloses) {
  const std::string request =
      "POST /get-keys HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}";
  std::string five;
  // Five requests go out in one send, pipelined on one connection.
  for (int i = 0; i < 5; ++i) five += request;
  Socket socket;
  ASSERT_TRUE(socket.Send(five));
  bool closed = false;
  std::string replies = socket.ReadUntilClosed(5s, &closed);
  auto count = [&](const std::string& text) {
    size_t found = 0;
    // Each search restarts one past the last find, counting every occurrence.
    for (size_t at = replies.find(text); at != std::string::npos; at = replies.find(text, at + 1)) {
      ++found;
    }
    return found;
  };
  EXPECT_EQ(count("HTTP/1.1 200 OK\r\n"), 5u) << replies;
  EXPECT_EQ(count("\"OIK\":"), 5u);
  // The fifth is the last a connection serves, and says so.
  EXPECT_EQ(count("Connection: close\r\n"), 1u);
  EXPECT_TRUE(closed);
}

TEST_F(HelperBoundary, BodiesBeyondTheBoundsAreRefusedBeforeTheyAreSent) {
  struct Case {
    const char* name;
    std::string headers;
    std::string status;
  } cases[] = {
      {"declared 100 MB", "Content-Length: 104857600\r\n", "413"},
      {"one byte over 64 KiB", "Content-Length: 65537\r\n", "413"},
      {"waits for 100 Continue", "Content-Length: 104857600\r\nExpect: 100-continue\r\n", "413"},
      {"chunked", "Transfer-Encoding: chunked\r\n", "411"},
      {"compressed", "Content-Length: 20\r\nContent-Encoding: gzip\r\n", "415"},
  };
  // The helper must judge from the header block alone: 413 above 64 KiB even with Expect, 411 for
  // chunked, 415 for gzip; the first 13 characters hold the status line, e.g. "HTTP/1.1 413 ".
  for (const Case& c : cases) {
    Socket socket;
    ASSERT_TRUE(socket.Connected());
    // Only the header block goes out: the reply comes without any of the body.
    ASSERT_TRUE(socket.Send("POST /tun-mode HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: text/plain\r\n" +
                            c.headers + "\r\n"));
    bool closed = false;
    std::string reply = socket.ReadUntilClosed(5s, &closed);
    EXPECT_EQ(reply.substr(0, 13), "HTTP/1.1 " + c.status + " ") << c.name << ": " << reply;
    EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << c.name;
    EXPECT_TRUE(closed) << c.name;
  }
  // A body of exactly the bound is read and answered.
  Reply atBound = Post("/get-keys", std::string(64 * 1024, ' '), {}, "application/json");
  EXPECT_EQ(atBound.status, 200);
  EXPECT_EQ(atBound.body, "Bad request format");
}

TEST_F(HelperBoundary, HundredMegabyteBodyLeavesTheHelperSmall) {
  const size_t total = 100u << 20;
  Socket socket;
  ASSERT_TRUE(socket.Connected());
  ASSERT_TRUE(socket.Send("POST /tun-mode HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                          std::to_string(total) + "\r\nContent-Type: text/plain\r\n\r\n"));
  // The caller pushes its body regardless; the helper stops taking it.
  const std::string chunk(1 << 20, 'x');
  size_t sent = 0;
  while (sent < total && socket.Send(chunk)) sent += chunk.size();
  EXPECT_LT(sent, total);
  long highWater = StatusKb(helper_.Pid(), "VmHWM");
  long resident = StatusKb(helper_.Pid(), "VmRSS");
  EXPECT_GT(highWater, 0);
  // The peak and current resident sizes read from /proc must stay under 40 MiB, given in kB.
  EXPECT_LT(highWater, 40 * 1024) << "kB";
  EXPECT_LT(resident, 40 * 1024) << "kB";
  EncryptedRequest after;
  EXPECT_EQ(after.Call(), "OK");
}

namespace {

// A core that records each start and ends when its configuration has been read.
const char* kRecordingCore =
    "#!/bin/sh\n"
    "echo started >>\"$TAVRIN_STANDIN_RECORD_DIR/core.log\"\n"
    "exec cat >/dev/null\n";

// One line per start written by kRecordingCore.
size_t CoreStarts(const HelperProcess& helper) {
  std::string log = ReadFile(helper.RecordDir() + "/core.log");
  return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
}

}  // namespace

TEST(HelperTempBundle, RunWorksAfterTheHelpersFileIsReplaced) {
  TempBundle bundle(kRecordingCore);
  HelperProcess helper(bundle.Helper());
  ASSERT_TRUE(helper.WaitUntilServing());
  // An update puts a new file in place of the running program's.
  fs::copy_file(kHelper, bundle.Helper() + ".new");
  fs::rename(bundle.Helper() + ".new", bundle.Helper());

  EXPECT_EQ(TunMode(RunRequest(bundle.Core())), "OK");
  // The recording core exits once its stdin ends, so the success line shows the configuration was
  // delivered and the input closed.
  EXPECT_TRUE(WaitFor([&] { return CoreStarts(helper) == 1; }));
  EXPECT_TRUE(WaitFor([&] { return helper.StdoutHas("TavrinVPNConfusionS return: 0 (success)"); }))
      << helper.Stdout();
}

TEST(HelperTempBundle, CoreThatAnotherUserCouldChangeIsRefused) {
  TempBundle bundle(kRecordingCore);
  HelperProcess helper(bundle.Helper());
  ASSERT_TRUE(helper.WaitUntilServing());
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  using fs::perms;
  const perms rwxr_xr_x = perms::owner_all | perms::group_read | perms::group_exec |
                          perms::others_read | perms::others_exec;
  struct Case {
    const char* name;
    perms core, folder;
    bool foreignCore, foreignFolder;
    bool accepted;
  } cases[] = {
      {"core writable by its group", rwxr_xr_x | perms::group_write, rwxr_xr_x, false, false,
       false},
      {"core writable by others", rwxr_xr_x | perms::others_write, rwxr_xr_x, false, false, false},
      {"folder writable by its group", rwxr_xr_x, rwxr_xr_x | perms::group_write, false, false,
       false},
      {"folder writable by others", rwxr_xr_x, rwxr_xr_x | perms::others_write, false, false,
       false},
      {"core owned by another user", rwxr_xr_x, rwxr_xr_x, true, false, false},
      {"folder owned by another user", rwxr_xr_x, rwxr_xr_x, false, true, false},
      {"core and folder only the helper's user may change", rwxr_xr_x, rwxr_xr_x, false, false,
       true},
  };
  for (const Case& c : cases) {
    // Cases that give a file to another user need root and are skipped otherwise.
    if ((c.foreignCore || c.foreignFolder) && geteuid() != 0) continue;  // chown needs root
    fs::permissions(bundle.Core(), c.core);
    fs::permissions(bundle.Folder(), c.folder);
    // Each case chowns both back to the current user unless it needs another owner, undoing the
    // previous case; -1 leaves the group unchanged.
    ASSERT_EQ(chown(bundle.Core().c_str(), c.foreignCore ? nobody->pw_uid : geteuid(), -1), 0);
    ASSERT_EQ(chown(bundle.Folder().c_str(), c.foreignFolder ? nobody->pw_uid : geteuid(), -1), 0);
    // Only the last case may start the core, so every refusal before it must leave the start count
    // at 0.
    EXPECT_EQ(TunMode(RunRequest(bundle.Core())), c.accepted ? "OK" : "Param Error: exePath")
        << c.name;
    if (c.accepted) {
      EXPECT_TRUE(WaitFor([&] { return CoreStarts(helper) == 1; })) << c.name;
    } else {
      EXPECT_EQ(CoreStarts(helper), 0u) << c.name;
    }
  }
}

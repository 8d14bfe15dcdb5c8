// Unix signals turned into Qt signals on the GUI thread through a socket pair.

#include "ui_test_env.h"
#include "unix_signal_watcher.h"
#include "unix_signal_watcher_p.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

TAVRIN_UI_TEST_MAIN()

namespace {

using tavrinvpn::UnixSignalWatcher;

struct Recorder {
  explicit Recorder(UnixSignalWatcher& watcher) {
    QObject::connect(&watcher, &UnixSignalWatcher::unixSignal,
                     [this](int signal) { received.push_back(signal); });
  }
  std::vector<int> received;
};

bool HandlerInstalled(int signal) {
  struct sigaction old {};
  sigaction(signal, nullptr, &old);
  return old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN;
}

TEST(UnixSignalWatcher, SignalsArriveOnceEachInDeliveryOrder) {
  UnixSignalWatcher watcher;
  Recorder recorder(watcher);
  watcher.watchForSignal(SIGUSR1);
  watcher.watchForSignal(SIGUSR1);  // installed once
  watcher.watchForSignal(SIGUSR2);
  raise(SIGUSR1);
  raise(SIGUSR2);
  raise(SIGUSR1);
  ASSERT_TRUE(uitest::WaitUntil([&] { return recorder.received.size() >= 3; }, 10000));
  uitest::Spin(200);
  EXPECT_EQ(recorder.received, (std::vector<int>{SIGUSR1, SIGUSR2, SIGUSR1}));
}

TEST(UnixSignalWatcher, WatchingSigkillChangesNothing) {
  UnixSignalWatcher watcher;
  watcher.watchForSignal(SIGKILL);
  EXPECT_FALSE(HandlerInstalled(SIGKILL));
}

TEST(UnixSignalWatcher, InterruptedBlockingCallIsRestarted) {
  UnixSignalWatcher watcher;
  Recorder recorder(watcher);
  watcher.watchForSignal(SIGHUP);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pthread_t gui = pthread_self();
  std::thread other([&] {
    usleep(100 * 1000);
    pthread_kill(gui, SIGHUP);  // interrupts the read below
    usleep(200 * 1000);
    const char byte = 'x';
    EXPECT_EQ(write(fds[1], &byte, 1), 1);
  });
  char got = 0;
  const ssize_t n = read(fds[0], &got, 1);
  other.join();
  EXPECT_EQ(n, 1) << "read failed: " << strerror(errno);
  EXPECT_EQ(got, 'x');
  close(fds[0]);
  close(fds[1]);
  ASSERT_TRUE(uitest::WaitUntil([&] { return !recorder.received.empty(); }, 10000));
  EXPECT_EQ(recorder.received.front(), SIGHUP);
}

// Mend: without a socket pair the watcher installs no handler, so the signal keeps its
// previous disposition instead of being swallowed.
TEST(UnixSignalWatcher, NoSocketPairInstallsNoHandler) {
  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = dup(0);
  ASSERT_GE(highest, 0);
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(highest) + 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> spare;
  for (int fd; (fd = dup(0)) >= 0;) spare.push_back(fd);  // use up what is left

  {
    UnixSignalWatcher watcher;
    watcher.watchForSignal(SIGWINCH);
  }
  for (int fd : spare) close(fd);
  close(highest);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(HandlerInstalled(SIGWINCH));
}

// Mend: the handler leaves errno as the interrupted code had it, also when its write fails, and
// a full socket pair drops signals instead of blocking inside the handler.
TEST(UnixSignalWatcher, HandlerKeepsErrnoEvenWhenThePairIsFull) {
  auto watcher = std::make_unique<UnixSignalWatcher>();
  watcher->watchForSignal(SIGUSR2);
  const int writeEnd = tavrinvpn::UnixSignalWatcherPrivate::sockpair[0];
  bool full = false;
  for (int i = 0; i < 2000000 && !full; ++i) {
    errno = EDOM;
    raise(SIGUSR2);
    ASSERT_EQ(errno, EDOM) << "after signal " << i;
    if (i % 1024 == 0) {
      const int probe = 0;
      full = write(writeEnd, &probe, sizeof(probe)) < 0 && errno == EAGAIN;
    }
  }
  EXPECT_TRUE(full) << "the pair never filled up";
  errno = EDOM;
  raise(SIGUSR2);  // a write that fails
  EXPECT_EQ(errno, EDOM);
  watcher.reset();
}

}  // namespace

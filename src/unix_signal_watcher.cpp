#include "unix_signal_watcher.h"

#include "unix_signal_watcher_p.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrinvpn {

int UnixSignalWatcherPrivate::sockpair[2] = {0, 0};

UnixSignalWatcherPrivate::UnixSignalWatcherPrivate(UnixSignalWatcher* q) : q_ptr(q) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockpair) != 0) {
    return;
  }
  // The handler must never block: with a full pair a signal is dropped rather than hanging the
  // interrupted thread inside the handler.
  ::fcntl(sockpair[0], F_SETFL, ::fcntl(sockpair[0], F_GETFL) | O_NONBLOCK);
  notifier = new QSocketNotifier(sockpair[1], QSocketNotifier::Read);
  QObject::connect(notifier, SIGNAL(activated(int)), q, SLOT(_q_onNotify(int)));
  notifier->setEnabled(true);
}

UnixSignalWatcherPrivate::~UnixSignalWatcherPrivate() { delete notifier; }

void UnixSignalWatcherPrivate::watchForSignal(int signal) {
  // Without a socket pair a handler would swallow the signal and write to an unrelated
  // descriptor, so the signal keeps its previous disposition instead.
  if (notifier == nullptr || watchedSignals.contains(signal)) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = UnixSignalWatcherPrivate::signalHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(signal, &action, nullptr) == 0) {
    watchedSignals.append(signal);
  }
}

void UnixSignalWatcherPrivate::signalHandler(int signal) {
  // The interrupted code may be about to read errno; the write must not change it.
  const int savedErrno = errno;
  [[maybe_unused]] ssize_t written = ::write(sockpair[0], &signal, sizeof(signal));
  errno = savedErrno;
}

void UnixSignalWatcherPrivate::_q_onNotify(int socket) {
  Q_Q(UnixSignalWatcher);
  int signal = 0;
  if (::read(socket, &signal, sizeof(signal)) == static_cast<ssize_t>(sizeof(signal))) {
    emit q->unixSignal(signal);
  }
}

UnixSignalWatcher::UnixSignalWatcher(QObject* parent)
    : QObject(parent), d_ptr(new UnixSignalWatcherPrivate(this)) {}

UnixSignalWatcher::~UnixSignalWatcher() { delete d_ptr; }

void UnixSignalWatcher::watchForSignal(int signal) {
  Q_D(UnixSignalWatcher);
  d->watchForSignal(signal);
}

}  // namespace tavrinvpn

#include "moc_unix_signal_watcher.cpp"

#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace tavrinvpn {

class UnixSignalWatcher;

// The self-pipe behind UnixSignalWatcher: the handler writes the signal number into one end of a
// socket pair, a notifier on the other end wakes the event loop.
class UnixSignalWatcherPrivate : public QObject {
  Q_DECLARE_PUBLIC(UnixSignalWatcher)

 public:
  explicit UnixSignalWatcherPrivate(UnixSignalWatcher* q);
  ~UnixSignalWatcherPrivate() override;

  void watchForSignal(int signal);
  static void signalHandler(int signal);
  void _q_onNotify(int socket);

  UnixSignalWatcher* const q_ptr;
  QSocketNotifier* notifier = nullptr;
  QList<int> watchedSignals;
  static int sockpair[2];
};

}  // namespace tavrinvpn

#pragma once

#include <QObject>

namespace tavrinvpn {

class UnixSignalWatcherPrivate;

// Turns asynchronous Unix signals into the Qt signal unixSignal(int), emitted on the thread that
// owns the watcher, so that a termination request is handled like any other event.
class UnixSignalWatcher : public QObject {
  Q_OBJECT
  Q_DECLARE_PRIVATE(UnixSignalWatcher)

 public:
  explicit UnixSignalWatcher(QObject* parent = nullptr);
  ~UnixSignalWatcher() override;

  void watchForSignal(int signal);

 signals:
  void unixSignal(int signal);

 private:
  Q_PRIVATE_SLOT(d_func(), void _q_onNotify(int))

  UnixSignalWatcherPrivate* const d_ptr;
};

}  // namespace tavrinvpn

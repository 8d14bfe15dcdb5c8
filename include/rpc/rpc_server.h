#pragma once

#include "rpc/rpc_connection.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace httplib {

// The helper's HTTP server. Any local program may connect, so one event loop reads every
// request whole, within a deadline for the whole request and the bounds of RpcRequestFrame,
// before a worker serves it with the HTTP library's own request handling; idle and slow callers
// hold a bounded connection slot and no worker.
class RpcServer : public Server {
 public:
  using Clock = RpcConnection::Clock;

  // Time for one request, from its first byte until its reply is sent.
  static constexpr std::chrono::seconds kRequestTime{5};
  // Connections held at once; at the limit the one that has waited longest for a request of
  // its own makes room for a new caller.
  static constexpr size_t kMaxConnections = 256;

  RpcServer();
  ~RpcServer() override;

  // Serves the port bound by bind_to_port until Stop. Returns false when it is not bound.
  bool ServeAfterBind();
  void Stop();

 private:
  struct Slot {
    std::shared_ptr<RpcConnection> connection;
    Clock::time_point deadline;
    Clock::time_point since;
    size_t served = 0;
    bool busy = false;
  };

  void Accept();
  bool MakeRoom();
  void Read(int fd);
  void Dispatch(int fd, Slot& slot);
  void Serve(int fd, const std::shared_ptr<RpcConnection>& connection, bool last,
             Clock::time_point deadline);
  void TakeBackServed();
  void CloseExpired();
  // Wakes the event loop when `fd` can be read.
  void Watch(int fd);
  void Close(int fd);
  int WaitMs() const;

  int epoll_ = -1;
  int wake_ = -1;
  std::atomic<bool> stopping_{false};
  std::map<int, Slot> slots_;
  std::unique_ptr<ThreadPool> pool_;
  std::mutex servedMutex_;
  std::vector<std::pair<int, bool>> served_;
};

}  // namespace httplib

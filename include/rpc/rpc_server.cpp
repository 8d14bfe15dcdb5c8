#include "rpc/rpc_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace httplib {

RpcServer::RpcServer() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  set_payload_max_length(kRpcMaxBodyBytes);
  // A refused body was never read into the request: answer before routing looks for it.
  set_pre_routing_handler([](const Request& request, Response& response) {
    int refusal = BodyRefusalStatus(request.headers);
    if (refusal == 0) return HandlerResponse::Unhandled;
    response.status = refusal;
    return HandlerResponse::Handled;
  });
}

RpcServer::~RpcServer() {
  if (epoll_ >= 0) close(epoll_);
  if (wake_ >= 0) close(wake_);
}

void RpcServer::Stop() {
  stopping_ = true;
  uint64_t one = 1;
  if (::write(wake_, &one, sizeof(one)) < 0) return;
}

bool RpcServer::ServeAfterBind() {
  int listener = svr_sock_;
  if (listener == INVALID_SOCKET || epoll_ < 0 || wake_ < 0) return false;
  // The library listens with a backlog of 5; a burst of callers must not wait for SYN retries.
  ::listen(listener, SOMAXCONN);
  fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
  Watch(listener);
  Watch(wake_);
  pool_ = std::make_unique<ThreadPool>(CPPHTTPLIB_THREAD_POOL_COUNT);

  epoll_event events[64];
  while (!stopping_) {
    int count = epoll_wait(epoll_, events, 64, WaitMs());
    for (int i = 0; i < count; ++i) {
      int fd = events[i].data.fd;
      if (fd == listener) {
        Accept();
      } else if (fd == wake_) {
        uint64_t value = 0;
        if (::read(wake_, &value, sizeof(value)) < 0) value = 0;
        TakeBackServed();
      } else {
        Read(fd);
      }
    }
    CloseExpired();
  }
  pool_->shutdown();
  TakeBackServed();
  while (!slots_.empty()) Close(slots_.begin()->first);
  return true;
}

void RpcServer::Accept() {
  for (;;) {
    int fd = accept4(svr_sock_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      // Out of descriptors: free one for the next round rather than spin on the listener.
      if ((errno == EMFILE || errno == ENFILE) && MakeRoom()) continue;
      return;
    }
    if (slots_.size() >= kMaxConnections && !MakeRoom()) {
      close(fd);
      continue;
    }
    // Each reply goes out in one write; without this, Nagle holds it back on a kept connection.
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    Slot& slot = slots_[fd];
    slot.connection = std::make_shared<RpcConnection>(fd);
    slot.since = Clock::now();
    slot.deadline = slot.since + std::chrono::seconds(keep_alive_timeout_sec_);
    Watch(fd);
  }
}

bool RpcServer::MakeRoom() {
  auto oldest = slots_.end();
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (!it->second.busy && (oldest == slots_.end() || it->second.since < oldest->second.since)) {
      oldest = it;
    }
  }
  if (oldest == slots_.end()) return false;
  Close(oldest->first);
  return true;
}

void RpcServer::Read(int fd) {
  auto found = slots_.find(fd);
  if (found == slots_.end() || found->second.busy) return;
  Slot& slot = found->second;
  bool waiting = !slot.connection->HasInput();
  if (!slot.connection->ReadAvailable()) {
    Close(fd);
    return;
  }
  // The deadline of a request runs from its first byte, however slowly the rest comes.
  if (waiting && slot.connection->HasInput()) slot.deadline = Clock::now() + kRequestTime;
  const RpcRequestFrame& frame = slot.connection->Frame();
  if (frame.complete) {
    Dispatch(fd, slot);
  } else if (frame.expectContinue) {
    slot.connection->SendContinue();
  }
}

void RpcServer::Dispatch(int fd, Slot& slot) {
  slot.busy = true;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  const RpcRequestFrame& frame = slot.connection->Frame();
  // A refused body stays unread in the connection, so it ends with this reply.
  bool last = frame.refusal != 0 || frame.malformed || slot.served + 1 >= keep_alive_max_count_;
  std::shared_ptr<RpcConnection> connection = slot.connection;
  Clock::time_point deadline = slot.deadline;
  pool_->enqueue([this, fd, connection, last, deadline] { Serve(fd, connection, last, deadline); });
}

void RpcServer::Serve(int fd, const std::shared_ptr<RpcConnection>& connection, bool last,
                      Clock::time_point deadline) {
  bool closedByCaller = false;
  bool served = process_request(*connection, last, closedByCaller, nullptr);
  connection->EndRequest();
  bool sent = connection->Flush(deadline);
  {
    std::lock_guard<std::mutex> lock(servedMutex_);
    served_.emplace_back(fd, served && sent && !last && !closedByCaller);
  }
  uint64_t one = 1;
  if (::write(wake_, &one, sizeof(one)) < 0) return;
}

void RpcServer::TakeBackServed() {
  std::vector<std::pair<int, bool>> served;
  {
    std::lock_guard<std::mutex> lock(servedMutex_);
    served.swap(served_);
  }
  for (const auto& [fd, keep] : served) {
    auto found = slots_.find(fd);
    if (found == slots_.end()) continue;
    Slot& slot = found->second;
    slot.busy = false;
    if (!keep || stopping_) {
      Close(fd);
      continue;
    }
    ++slot.served;
    slot.since = Clock::now();
    // A request already read behind this one is served at once and keeps its own deadline.
    if (slot.connection->HasInput()) {
      slot.deadline = slot.since + kRequestTime;
      if (slot.connection->Frame().complete) {
        Dispatch(fd, slot);
        continue;
      }
    } else {
      slot.deadline = slot.since + std::chrono::seconds(keep_alive_timeout_sec_);
    }
    Watch(fd);
  }
}

void RpcServer::CloseExpired() {
  Clock::time_point now = Clock::now();
  std::vector<int> expired;
  for (const auto& [fd, slot] : slots_) {
    if (!slot.busy && slot.deadline <= now) expired.push_back(fd);
  }
  for (int fd : expired) Close(fd);
}

void RpcServer::Watch(int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
}

void RpcServer::Close(int fd) {
  auto found = slots_.find(fd);
  if (found == slots_.end()) return;
  if (!found->second.busy) epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  // The descriptor closes with the last holder of the connection.
  slots_.erase(found);
}

int RpcServer::WaitMs() const {
  Clock::time_point now = Clock::now();
  Clock::time_point next = now + std::chrono::seconds(1);
  for (const auto& [fd, slot] : slots_) {
    if (!slot.busy) next = std::min(next, slot.deadline);
  }
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
  return static_cast<int>(std::max<decltype(wait)>(wait, 0) + 1);
}

}  // namespace httplib

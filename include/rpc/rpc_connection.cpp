/*
 * Adapts one accepted socket to the HTTP library's Stream so a request can be parsed from memory.
 * The event loop calls ReadAvailable until Frame is complete and may call SendContinue. A worker
 * then reads through read, which stops at the frame's end, and writes into output_, which Flush
 * sends. EndRequest drops the served bytes and scans what follows.
 */
#include "rpc/rpc_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace httplib {

namespace {

// The HTTP library writes this itself for "Expect: 100-continue"; the event loop has already
// sent it when the body was wanted, and must not send it for a body that is refused.
const std::string kContinueLine = "HTTP/1.1 100 Continue\r\n\r\n";

// Fills ip and port from getpeername or getsockname; on failure both are left as they were, and an
// address of another family empties ip and keeps port.
void AddressOf(int (*name)(int, sockaddr*, socklen_t*), socket_t sock, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (name(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

}  // namespace

RpcConnection::RpcConnection(socket_t sock) : sock_(sock) {}

RpcConnection::~RpcConnection() { close(sock_); }

bool RpcConnection::ReadAvailable() {
  constexpr size_t kCapacity = kRpcMaxHeaderBytes + kRpcMaxBodyBytes;
  char chunk[16 * 1024];
  while (!frame_.complete && input_.size() < kCapacity) {
    // Each read is capped by the room left, so input_ never grows past one request's header and
    // body bounds.
    size_t room = std::min(sizeof(chunk), kCapacity - input_.size());
    ssize_t got = recv(sock_, chunk, room, 0);
    if (got == 0) return false;
    if (got < 0) {
      if (errno == EINTR) continue;
      // A socket with nothing more to give for now returns true, with the frame possibly still
      // incomplete.
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    input_.append(chunk, static_cast<size_t>(got));
    // The frame is scanned again after every read, since the header end or the body's length may
    // just have arrived.
    frame_ = RpcRequestFrame::Scan(input_);
  }
  return true;
}

bool RpcConnection::HasInput() const { return !input_.empty(); }

const RpcRequestFrame& RpcConnection::Frame() const { return frame_; }

void RpcConnection::SendContinue() {
  if (continueSent_) return;
  continueSent_ = true;
  // A fresh connection's send buffer always takes these few bytes.
  send(sock_, kContinueLine.data(), kContinueLine.size(), MSG_NOSIGNAL);
}

void RpcConnection::EndRequest() {
  // For example, with 300 bytes held and a frame of 120, the first 120 go, including any the
  // worker left unread, and the other 180 are scanned as the next request.
  input_.erase(0, std::min(frame_.length, input_.size()));
  readPos_ = 0;
  continueSent_ = false;
  frame_ = RpcRequestFrame::Scan(input_);
}

bool RpcConnection::Flush(Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < output_.size()) {
    ssize_t n = send(sock_, output_.data() + sent, output_.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd writable{sock_, POLLOUT, 0};
    if (poll(&writable, 1, static_cast<int>(left.count())) <= 0) break;
  }
  bool done = sent == output_.size();
  // output_ is emptied whether or not all of it was sent; only the result tells the two cases
  // apart.
  output_.clear();
  return done;
}

bool RpcConnection::is_readable() const { return readPos_ < frame_.length; }

bool RpcConnection::is_writable() const { return true; }

ssize_t RpcConnection::read(char* ptr, size_t size) {
  // Only the request's own bytes: nothing beyond what the event loop has read.
  size_t end = std::min(frame_.length, input_.size());
  // For example, a frame of 120 bytes with 100 already read gives at most 20, and 0 once readPos_
  // reaches the end.
  size_t count = std::min(size, end - std::min(readPos_, end));
  std::memcpy(ptr, input_.data() + readPos_, count);
  readPos_ += count;
  return static_cast<ssize_t>(count);
}

ssize_t RpcConnection::write(const char* ptr, size_t size) {
  // The library's own 100 Continue is reported as written so the library goes on, but it is never
  // buffered.
  if (size == kContinueLine.size() && kContinueLine.compare(0, size, ptr, size) == 0) {
    return static_cast<ssize_t>(size);
  }
  output_.append(ptr, size);
  return static_cast<ssize_t>(size);
}

void RpcConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
  AddressOf(getpeername, sock_, ip, port);
}

void RpcConnection::get_local_ip_and_port(std::string& ip, int& port) const {
  AddressOf(getsockname, sock_, ip, port);
}

socket_t RpcConnection::socket() const { return sock_; }

}  // namespace httplib

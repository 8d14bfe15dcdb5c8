/*
 * Sends one HTTP/1.1 POST on a connection of its own and parses the reply, with every wait bounded
 * by one deadline set when Post starts. Post builds the request text, Connect opens a non-blocking
 * socket, ListenerTrusted may check who owns the other end, SendAll writes, and Receive collects
 * bytes until the header block ends. The body is then read as chunked, by Content-Length, or until
 * the peer closes.
 */
#include "rpc/rpc_client.h"

#include "rpc/peer_socket_owner.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace httplib {

namespace {

using Clock = std::chrono::steady_clock;

// Closes its descriptor on destruction; a negative value means there is nothing to close.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Waits until `fd` is ready for `events` or the deadline has passed.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  // The remaining time is measured again on each pass, so a retry after EINTR never extends the
  // deadline, and less than a millisecond left counts as none.
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

Error Connect(const std::string& host, int port, Clock::time_point deadline, int& fd) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Only numeric hosts and ports are accepted, so no name lookup can stall the exchange; only the
  // first address found is tried.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return Error::Connection;
  }
  fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int result = fd < 0 ? -1 : connect(fd, found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);
  if (fd < 0) return Error::Connection;
  if (result != 0 && errno != EINPROGRESS) return Error::Connection;
  // A non-blocking connect normally reports EINPROGRESS; the outcome is read from SO_ERROR once
  // the socket turns writable. On failure fd may still be open for the caller to close.
  if (result != 0) {
    if (!WaitReady(fd, POLLOUT, deadline)) return Error::ConnectionTimeout;
    int failure = 0;
    socklen_t length = sizeof failure;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
      return Error::Connection;
    }
  }
  int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return Error::Success;
}

// The listener's accepted socket shows in the kernel's tables as soon as the connection is
// made, though on loopback the listener's side may lag by a moment.
bool ListenerTrusted(int fd, Clock::time_point deadline) {
  // Makes up to 20 tries 5 ms apart, never past the deadline; the first owner found decides, so an
  // untrusted owner fails at once rather than being retried.
  for (int attempt = 0; attempt < 20 && Clock::now() < deadline; ++attempt) {
    if (auto owner = PeerSocketOwner(fd)) return TrustedSocketOwner(*owner);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool SendAll(int fd, const std::string& data, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE signal;
    // a send of zero bytes counts as failure.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Reads until the peer closes, `enough` says the reply is complete, or more than `limit`
// bytes came; false on the deadline, an error or the limit.
template <typename Enough>
bool Receive(int fd, std::string& data, size_t limit, Clock::time_point deadline,
             const Enough& enough) {
  char buffer[16 * 1024];
  while (!enough()) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      // The limit is checked before appending, so a read that would cross it fails the whole
      // exchange and data never exceeds limit bytes.
      if (data.size() + static_cast<size_t>(n) > limit) return false;
      data.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitReady(fd, POLLIN, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool ParseSize(const std::string& text, int base, size_t& value) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
  // strtoull would accept leading blanks or a sign; requiring a hex digit first and a parse that
  // reaches the end rejects "-1" and " 5". At most twelve digits keeps the value well within 64
  // bits.
  if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(text[0]))) return false;
  value = static_cast<size_t>(parsed);
  return true;
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// Decodes a chunked body; false when it is malformed or incomplete.
bool Unchunk(const std::string& data, std::string& body) {
  // Walks size lines and payloads from the start: "5\r\nhello\r\n0\r\n\r\n" appends "hello" and
  // stops at the zero size, and nothing after that line is examined.
  size_t at = 0;
  for (;;) {
    size_t lineEnd = data.find("\r\n", at);
    if (lineEnd == std::string::npos) return false;
    std::string sizeText = data.substr(at, lineEnd - at);
    sizeText = Trim(sizeText.substr(0, sizeText.find(';')));  // without chunk extensions
    size_t size = 0;
    if (!ParseSize(sizeText, 16, size)) return false;
    at = lineEnd + 2;
    if (size == 0) return true;
    if (data.size() - at < size + 2 || data.compare(at + size, 2, "\r\n") != 0) return false;
    body.append(data, at, size);
    at += size + 2;
  }
}

bool HasControlCharacters(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

RpcClient::RpcClient(const std::string& host, int port) : host_(host), port_(port) {}

RpcClient::Reply RpcClient::Post(const std::string& path, const Headers& headers,
                                 const std::string& body, const std::string& contentType,
                                 bool trustedListenerOnly) const {
  const Clock::time_point deadline = Clock::now() + kDeadline;
  Reply reply;
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + host_ + ":" +
                        std::to_string(port_) + "\r\nContent-Type: " + contentType +
                        "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n";
  for (const auto& [name, value] : headers) {
    // Values come from whatever answered "/get-keys"; a line break would forge a header.
    if (HasControlCharacters(name) || HasControlCharacters(value)) {
      reply.error = Error::Unknown;
      return reply;
    }
    request += name + ": " + value + "\r\n";
  }
  request += "\r\n" + body;

  int fd = -1;
  reply.error = Connect(host_, port_, deadline, fd);
  // The socket is wrapped before the error check, so a descriptor left open by a failed Connect is
  // closed as well.
  Socket socket(fd);
  if (reply.error != Error::Success) return reply;
  if (trustedListenerOnly && !ListenerTrusted(fd, deadline)) {
    reply.error = Error::Connection;
    return reply;
  }
  if (!SendAll(fd, request, deadline)) {
    reply.error = Error::Write;
    return reply;
  }

  // Every early return from here on reports a read error; only a fully parsed reply replaces it
  // with Success.
  reply.error = Error::Read;
  std::string data;
  const size_t limit = kMaxHeaderBytes + kMaxReplyBytes;
  size_t headerEnd = std::string::npos;
  size_t scanned = 0;
  auto headerDone = [&] {
    headerEnd = data.find("\r\n\r\n", scanned);
    // The next search restarts three bytes before the end, so a CRLFCRLF split across two reads is
    // still found without rescanning the whole buffer.
    scanned = data.size() < 3 ? 0 : data.size() - 3;
    return headerEnd != std::string::npos || data.size() > kMaxHeaderBytes;
  };
  if (!Receive(fd, data, limit, deadline, headerDone)) return reply;
  if (headerEnd == std::string::npos || headerEnd > kMaxHeaderBytes) return reply;
  std::istringstream lines(data.substr(0, headerEnd));
  std::string line;
  std::getline(lines, line);
  // Expects "HTTP/1.x NNN": in "HTTP/1.1 200 OK", position 8 is the space and positions 9 to 11
  // hold "200", and the size check makes sure they exist.
  if (line.compare(0, 7, "HTTP/1.") != 0 || line.size() < 12 || line[8] != ' ') return reply;
  size_t status = 0;
  if (!ParseSize(line.substr(9, 3), 10, status) || status < 100 || status > 999) return reply;
  bool chunked = false;
  bool sized = false;
  size_t length = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return reply;
    const std::string name = Lower(Trim(line.substr(0, colon)));
    const std::string value = Trim(line.substr(colon + 1));
    if (name == "content-length") {
      size_t parsed = 0;
      // A repeated Content-Length is accepted only with the same value, since two different
      // lengths would leave the end of the body unclear.
      if (!ParseSize(value, 10, parsed) || (sized && parsed != length)) return reply;
      sized = true;
      length = parsed;
    } else if (name == "transfer-encoding") {
      chunked = Lower(value) == "chunked";
      if (!chunked) return reply;
    }
  }
  data.erase(0, headerEnd + 4);
  if (chunked) {
    // The helper closes the connection after its reply, as this request asks.
    if (!Receive(fd, data, limit, deadline, [] { return false; })) return reply;
    if (!Unchunk(data, reply.body) || reply.body.size() > kMaxReplyBytes) return reply;
  } else if (sized) {
    if (length > kMaxReplyBytes) return reply;
    // Stops once length bytes are held; a close before that leaves data short and fails, and any
    // bytes past length are dropped.
    if (!Receive(fd, data, limit, deadline, [&] { return data.size() >= length; }) ||
        data.size() < length) {
      return reply;
    }
    reply.body = data.substr(0, length);
  } else {
    if (!Receive(fd, data, kMaxReplyBytes, deadline, [] { return false; })) return reply;
    reply.body = data;
  }
  reply.status = static_cast<int>(status);
  reply.error = Error::Success;
  return reply;
}

}  // namespace httplib

#pragma once

#include "rpc/rpc_request_frame.h"

#include <httplib.h>

#include <chrono>
#include <string>

namespace httplib {

// One accepted connection of the helper's server, as the HTTP library's stream. The server's
// event loop reads a whole request into it without blocking; a worker then serves that request
// from memory alone, so a slow or idle caller never holds a worker. The reply is collected and
// sent in one write.
class RpcConnection : public Stream {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RpcConnection(socket_t sock);
  ~RpcConnection() override;
  RpcConnection(const RpcConnection&) = delete;
  RpcConnection& operator=(const RpcConnection&) = delete;

  // Reads what the socket holds now, never more than one request's bounds. Returns false when
  // the caller closed the connection or it failed.
  bool ReadAvailable();
  bool HasInput() const;
  const RpcRequestFrame& Frame() const;
  // Tells a caller that waits for it to send the body.
  void SendContinue();
  // After a request was served: drops its bytes from the input, also those left unread.
  void EndRequest();
  // Sends the collected reply before `deadline`; false when that failed or time ran out.
  bool Flush(Clock::time_point deadline);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override;

 private:
  socket_t sock_;
  std::string input_;
  size_t readPos_ = 0;
  RpcRequestFrame frame_;
  bool continueSent_ = false;
  std::string output_;
};

}  // namespace httplib

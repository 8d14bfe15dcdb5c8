#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace httplib {

// The client's connection to the helper: each Post is one HTTP/1.1 request on a connection of
// its own. Whatever listens on the helper's port may be another program, so one exchange is
// bounded as a whole: a deadline from connecting to the last byte of the reply, and a limit on
// the size of the reply, past which it is dropped unread.
class RpcClient {
 public:
  static constexpr std::chrono::milliseconds kDeadline{5000};
  static constexpr size_t kMaxReplyBytes = 64 * 1024;
  static constexpr size_t kMaxHeaderBytes = 16 * 1024;

  struct Reply {
    Error error = Error::Success;  // anything else: no reply
    int status = 0;
    std::string body;
  };

  RpcClient(const std::string& host, int port);

  // POSTs `body` to `path`. With `trustedListenerOnly`, nothing is sent unless the listener
  // runs as the superuser or as this process's user (Error::Connection otherwise).
  Reply Post(const std::string& path, const Headers& headers, const std::string& body,
             const std::string& contentType, bool trustedListenerOnly) const;

 private:
  std::string host_;
  int port_;
};

}  // namespace httplib

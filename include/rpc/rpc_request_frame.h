#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>

namespace httplib {

// Bounds of one request to the helper. Real requests carry a few hundred bytes of headers and
// bodies under 10 KB; any local program may call the helper, so nothing larger is read.
constexpr size_t kRpcMaxHeaderBytes = 16 * 1024;
constexpr size_t kRpcMaxBodyBytes = 64 * 1024;

// The status with which the helper refuses a request's body without reading it, or 0 when it
// reads it: only a plain body of a declared length within kRpcMaxBodyBytes is read (a chunked
// or compressed body could grow without that bound).
int BodyRefusalStatus(const Headers& headers);

// Where the first request of a connection's input ends, found from its header block alone, so
// that a request is read whole before any worker thread takes it.
struct RpcRequestFrame {
  // All of the request's bytes are in the input.
  bool complete = false;
  // Bytes of the request: its header block, and its body unless that is refused.
  size_t length = 0;
  // BodyRefusalStatus of its headers; the connection closes after the refusal.
  int refusal = 0;
  // No header end within kRpcMaxHeaderBytes: the server answers what it can and closes.
  bool malformed = false;
  // The caller waits for "100 Continue" before it sends the body that will be read.
  bool expectContinue = false;

  static RpcRequestFrame Scan(const std::string& input);
};

}  // namespace httplib

#include "rpc/rpc_request_frame.h"

#include <algorithm>

namespace httplib {

namespace {

// The header fields of a header block, read the way the HTTP library reads them: only lines
// that end with CRLF count, a field without a value is left out.
Headers ParseHeaderBlock(const std::string& block) {
  Headers headers;
  size_t start = block.find('\n');  // past the request line
  while (start != std::string::npos && start + 1 < block.size()) {
    size_t lineStart = start + 1;
    size_t end = block.find('\n', lineStart);
    if (end == std::string::npos) break;
    start = end;
    if (end == lineStart || block[end - 1] != '\r') continue;
    std::string line = block.substr(lineStart, end - 1 - lineStart);
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t value = line.find_first_not_of(" \t", colon + 1);
    if (value == std::string::npos) continue;
    headers.emplace(line.substr(0, colon), line.substr(value));
  }
  return headers;
}

uint64_t ContentLength(const Headers& headers) {
  Request probe;
  probe.headers = headers;
  return probe.get_header_value<uint64_t>("Content-Length");
}

}  // namespace

int BodyRefusalStatus(const Headers& headers) {
  if (headers.find("Transfer-Encoding") != headers.end()) return 411;
  if (headers.find("Content-Encoding") != headers.end()) return 415;
  if (ContentLength(headers) > kRpcMaxBodyBytes) return 413;
  return 0;
}

RpcRequestFrame RpcRequestFrame::Scan(const std::string& input) {
  RpcRequestFrame frame;
  // The header block ends with the first empty CRLF line.
  size_t blank = input.find("\n\r\n");
  size_t headerEnd = blank == std::string::npos ? std::string::npos : blank + 3;
  if (headerEnd == std::string::npos || headerEnd > kRpcMaxHeaderBytes) {
    if (input.size() >= kRpcMaxHeaderBytes) {
      frame.complete = frame.malformed = true;
      frame.length = kRpcMaxHeaderBytes;
    }
    return frame;
  }
  Headers headers = ParseHeaderBlock(input.substr(0, headerEnd));
  frame.refusal = BodyRefusalStatus(headers);
  uint64_t body = frame.refusal != 0 ? 0 : ContentLength(headers);
  frame.length = headerEnd + static_cast<size_t>(body);
  frame.complete = input.size() >= frame.length;
  auto expect = headers.find("Expect");
  frame.expectContinue = body > 0 && expect != headers.end() && expect->second == "100-continue";
  return frame;
}

}  // namespace httplib

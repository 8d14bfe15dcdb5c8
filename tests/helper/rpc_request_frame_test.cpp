// Where the helper's server takes a request to end, from its header block alone.
#include "rpc/rpc_request_frame.h"

#include <gtest/gtest.h>

using httplib::RpcRequestFrame;

// Scan looks only at the header block. complete means either the whole request is buffered or it
// is refused, and length is where the request ends. A refused request ends right after its header
// block. For "whole body", "Content-Length: 2" is 17 bytes, the two CRLFs add 4 and "{}" adds 2,
// giving head.size() + 23.
TEST(RpcRequestFrame, FramesFromTheHeaderBlock) {
  const std::string head = "POST /tun-mode HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // big alone fills the header bound, so head + big exceeds it without ever ending the header
  // block.
  const std::string big(httplib::kRpcMaxHeaderBytes, 'a');
  struct Case {
    const char* name;
    std::string input;
    bool complete;
    size_t length;  // when complete
    int refusal;
    bool expectContinue;
  } cases[] = {
      {"header block not ended", head + "Content-Length: 2", false, 0, 0, false},
      {"body still coming", head + "Content-Length: 5\r\n\r\n{}", false, 0, 0, false},
      {"no length: no body", head + "\r\n", true, head.size() + 2, 0, false},
      {"whole body", head + "Content-Length: 2\r\n\r\n{}", true, head.size() + 23, 0, false},
      {"next request behind it stays out", head + "Content-Length: 2\r\n\r\n{}POST /",
       true, head.size() + 23, 0, false},
      {"length names are case-blind", head + "content-length: 2\r\n\r\n{}", true,
       head.size() + 23, 0, false},
      {"body at the bound",
       head + "Content-Length: 65536\r\n\r\n" + std::string(65536, 'x'), true,
       head.size() + 25 + 65536, 0, false},
      {"body over the bound: header block only", head + "Content-Length: 65537\r\n\r\n", true,
       head.size() + 25, 413, false},
      {"negative length", head + "Content-Length: -1\r\n\r\n", true, head.size() + 22, 413,
       false},
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n", true, head.size() + 30, 411,
       false},
      {"compressed", head + "Content-Encoding: gzip\r\nContent-Length: 2\r\n\r\n{}", true,
       head.size() + 26 + 19, 415, false},
      {"waits for 100 Continue", head + "Expect: 100-continue\r\nContent-Length: 9\r\n\r\n",
       false, 0, 0, true},
      {"100 Continue for a refused body is not sent",
       head + "Expect: 100-continue\r\nContent-Length: 99999999\r\n\r\n", true,
       head.size() + 22 + 26 + 2, 413, false},
      {"lines without CR do not count", head + "Content-Length: 9\n\r\n", true,
       head.size() + 20, 0, false},
      {"header block beyond its bound", head + big, true, httplib::kRpcMaxHeaderBytes, 0, false},
  };
  for (const Case& c : cases) {
    RpcRequestFrame frame = RpcRequestFrame::Scan(c.input);
    EXPECT_EQ(frame.complete, c.complete) << c.name;
    if (c.complete) {
      EXPECT_EQ(frame.length, c.length) << c.name;
    }
    EXPECT_EQ(frame.refusal, c.refusal) << c.name;
    EXPECT_EQ(frame.expectContinue, c.expectContinue) << c.name;
  }
  // The oversized header block is framed with no refusal status but is marked malformed.
  EXPECT_TRUE(RpcRequestFrame::Scan(head + big).malformed);
}

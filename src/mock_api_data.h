#pragma once

#include <cstdint>
#include <string>

namespace tavrinvpn {

// Built-in data of the test environment's mock API: the test accounts and the pieces of its
// replies. The replies are compact JSON texts in the service's key order.

// Mail domain of every test account ("user1" ... "user10", "timeout", "http404",
// "server_error").
extern const char kMockMailDomain[];
// The one password the mock accepts.
extern const char kMockPassword[];
// "data_version" of the base sync reply.
constexpr int64_t kMockDataVersion = 1559041199281;

// `name` at the test mail domain.
std::string MockEmail(const std::string& name);
// 1 to 10 for "user1" ... "user10" at the test domain, 0 for any other address.
int MockAccountNumber(const std::string& email);

// "{"code":<code>,"msg":<msg>,"api":<path>" without the closing brace; the code bare.
std::string MockEnvelopeHead(const std::string& code, const std::string& msg,
                             const std::string& path);
// "status" and "devices" of a successful login of test account `account`.
std::string MockLoginPayload(int account);

enum class MockPeers { kOne, kThree, kNone };

// What one sync reply says; the defaults are the base reply.
struct MockSync {
  std::string status = "normal";
  std::string deskVersion = "1.0.0";
  int64_t dataVersion = kMockDataVersion;
  std::string forceUpgrade = "false";
  MockPeers peers = MockPeers::kOne;
  // The service's forced logout (code 501) instead of a node list.
  bool kickedOut = false;
};

// The whole sync reply text for `path`.
std::string MockSyncReply(const MockSync& sync, const std::string& path);

}  // namespace tavrinvpn

/*
 * Builds the mock API's reply texts by joining strings: device and peer objects, the envelope
 * head, login payloads and the whole sync reply. MockSyncReply puts MockEnvelopeHead first, then
 * the sync fields, then the peer array that MockPeers selects. A kicked-out sync gets only the
 * closed envelope. Only the message and the request path are JSON-quoted. Every other piece goes
 * in unescaped, so a quote or backslash in it would break the JSON.
 */
#include "mock_api_data.h"

#include "api_requests.h"
#include "json_text.h"

namespace tavrinvpn {

const char kMockMailDomain[] = "tavrin-mock.test";
const char kMockPassword[] = "583016";

namespace {

const char kUpgradeUrl[] = "https://www.tavrin-mock.test/download/TavrinVPN.dmg";
const char kKickOutMsg[] = "You've been kicked out! Please login again, thanks very much.";

// For example, Device("abc123", "a name", 4) gives {"device_id":"abc123","device_name":"a
// name","device_os":4}. The os is a bare number and the other two are quoted strings.
std::string Device(const std::string& id, const std::string& name, int os) {
  return "{\"device_id\":\"" + id + "\",\"device_name\":\"" + name +
         "\",\"device_os\":" + std::to_string(os) + "}";
}

std::string Peer(const std::string& ip, const std::string& encryption, const std::string& stamp,
                 const std::string& country) {
  // Every peer gets the same fixed ps_port, 18331; only the address, encryption, stamp and country
  // differ.
  return "{\"ip\":\"" + ip + "\",\"ps_port\":18331,\"encryption\":\"" + encryption +
         "\",\"stamp\":\"" + stamp + "\",\"country_name\":\"" + country + "\"}";
}

// Stamps are base64 of plain text, so that the session takes the peers.
std::string Peers(MockPeers peers) {
  // kNone, like any value outside the three cases, leaves the switch and yields the empty array
  // "[]".
  switch (peers) {
    case MockPeers::kOne:
      return "[" +
             Peer("203.0.113.10", "chacha20-ietf",
                  "dThqelBkZTBJZ3hMZDZHbmNmQkFlcGZKQmQwS2g4b09PTDhkS0x6ZG9jSjJpc0FqSWhLdEowUmxn"
                  "TEtPbXhn",
                  "Japan") +
             "]";
    case MockPeers::kThree:
      return "[" +
             Peer("203.0.113.11", "chacha20-ietf-poly1305", "SlRlS2RObkZSSUJY", "United States") +
             "," + Peer("203.0.113.12", "chacha20-ietf", "dURMN0R4dHBZbFNY", "Japan") + "," +
             Peer("203.0.113.13", "chacha20-ietf", "cGZLdEhGNHZVQ3NN", "Canada") + "]";
    case MockPeers::kNone:
      break;
  }
  return "[]";
}

}  // namespace

std::string MockEmail(const std::string& name) { return name + "@" + kMockMailDomain; }

// Only the exact addresses user1 to user10 at the mock domain match. For example, "user7@" plus
// the domain returns 7 on the seventh comparison, while "user11", "timeout" or a different domain
// fall through to 0.
int MockAccountNumber(const std::string& email) {
  for (int account = 1; account <= 10; ++account) {
    if (email == MockEmail("user" + std::to_string(account))) {
      return account;
    }
  }
  return 0;
}

// The code goes in bare, so it must be numeric text such as "200". Callers append ",\"key\":..."
// fields and then the closing brace, as MockSyncReply does.
std::string MockEnvelopeHead(const std::string& code, const std::string& msg,
                             const std::string& path) {
  // The path comes from the request, so it is quoted as JSON; everything else is fixed text.
  return "{\"code\":" + code + ",\"msg\":" + JsonQuote(msg) + ",\"api\":" + JsonQuote(path);
}

// Account 3 has three devices, account 4 has none and every other number has one. Only account 5
// reports "expired"; for example, account 4 gives "status":"normal","devices":[]. The fragment has
// no leading comma.
std::string MockLoginPayload(int account) {
  std::string devices;
  if (account == 3) {
    devices = Device("abc1231", "phone one", 5) + "," + Device("abc1232", "phone two", 4) + "," +
              Device("abc1233", "phone three", 3);
  } else if (account != 4) {
    devices = Device("abc123", "a name", 4);
  }
  const std::string status = account == 5 ? "expired" : "normal";
  return "\"status\":\"" + status + "\",\"devices\":[" + devices + "]";
}

std::string MockSyncReply(const MockSync& sync, const std::string& path) {
  // A forced logout carries code 501 and its message, with no status, versions or peers.
  if (sync.kickedOut) {
    return MockEnvelopeHead("501", kKickOutMsg, path) + "}";
  }
  // data_version is written as a bare number (by default 1559041199281), but force_upgrade is
  // written as a quoted string such as "false", not as a JSON boolean.
  return MockEnvelopeHead("200", "success", path) + ",\"status\":\"" + sync.status +
         "\",\"desk_version\":\"" + sync.deskVersion +
         "\",\"data_version\":" + std::to_string(sync.dataVersion) + ",\"force_upgrade\":\"" +
         sync.forceUpgrade + "\",\"upgrade_url\":\"" + kUpgradeUrl +
         "\",\"peers\":" + Peers(sync.peers) + "}";
}

}  // namespace tavrinvpn

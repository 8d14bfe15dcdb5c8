/*
 * Both sides of an encrypted loopback call run through these static helpers. A call makes a fresh
 * receiving account, sends its keys as "OIK" and "OOT", sends the helper's identity key as "OIKB",
 * and sends a body encrypted to the helper's keys. The helper decrypts with the account stored
 * under "OIKB", runs the endpoint, and encrypts the reply to "OIK" and "OOT". The caller then
 * decrypts that reply with the account it stored under "OIK". The address, client, server, path
 * map and account store are process-wide statics shared by every worker.
 */
#include "rpc/rpc_worker.h"

#include "rpc/cpp_olm_account.h"
#include "rpc/inbound_session.h"
#include "rpc/outbound_session.h"
#include "rpc/rpc_server.h"

#include <sys/socket.h>

#include <iostream>

namespace httplib {

namespace {

constexpr const char* kDefaultHost = "127.0.0.1";
constexpr int kDefaultPort = 15866;

}  // namespace

std::string RpcWorker::host_;
int RpcWorker::port_ = 0;
std::shared_ptr<RpcClient> RpcWorker::client_;
std::shared_ptr<Server> RpcWorker::server_;
// Path of each registered endpoint to its worker; ServeRequest looks the request's path up here.
std::map<std::string, std::shared_ptr<RpcWorker>> RpcWorker::workers_;
OlmAccountStore RpcWorker::olmAccounts_(RpcWorker::kMaxStoredAccounts);
std::mutex RpcWorker::addressMutex_;
std::mutex RpcWorker::clientMutex_;

RpcWorker::RpcWorker(const std::string& url) : url_(url) {}

RpcWorker::~RpcWorker() = default;

bool RpcWorker::NeedEncrypt() { return true; }

std::string RpcWorker::GetUrl() const { return url_; }

void RpcWorker::Init(const std::string& host, int port) {
  std::lock_guard<std::mutex> lock(addressMutex_);
  // A non-empty host marks the address as set, so the defaults passed later by StartServer and
  // Call leave an earlier choice in place.
  if (!host_.empty()) return;
  host_ = host;
  port_ = port;
}

std::string RpcWorker::GetStr(const nlohmann::json& json, const std::string& key) {
  if (!json.is_object()) return "";
  auto found = json.find(key);
  if (found == json.end() || !found->is_string()) return "";
  return found->get<std::string>();
}

Headers RpcWorker::MakeHeaders() {
  auto account = std::make_shared<olmcpp::CppOlmAccount>();
  account->generateOneTimeKeys(1);
  std::string identityKey = olmcpp::toString(account->curve25519IdentityKey());
  std::string oneTimeKey = olmcpp::toString(account->curve25519OneTimeKey());
  // Stored under its identity key, which is the key Call later uses to find it; at
  // kMaxStoredAccounts the store drops older accounts.
  olmAccounts_.Add(identityKey, account);
  return Headers{{"OIK", identityKey}, {"OOT", oneTimeKey}};
}

std::string RpcWorker::EncryptText(const std::string& identityKey, const std::string& oneTimeKey,
                                   const std::string& text) {
  // A throwaway sender: only the receiver's keys matter, and the sender is never checked.
  auto sender = std::make_shared<olmcpp::CppOlmAccount>();
  olmcpp::OutboundSession session(sender, olmcpp::toByteArray(identityKey),
                                  olmcpp::toByteArray(oneTimeKey));
  return olmcpp::toString(session.encrypt(text)->cipherText());
}

std::string RpcWorker::EncryptText(const Request& request, const std::string& text) {
  std::string identityKey = request.get_header_value("OIK");
  std::string oneTimeKey = request.get_header_value("OOT");
  // The error text is returned in place of a cipher text, and ServeRequest sends it as the reply.
  if (identityKey.empty() || oneTimeKey.empty()) return "Error parameters!";
  return EncryptText(identityKey, oneTimeKey, text);
}

std::string RpcWorker::DecryptText(const std::string& accountKey, const std::string& body,
                                   std::string& err) {
  if (accountKey.empty()) {
    err = "Error parameters";
    return "";
  }
  std::string plaintext;
  // False when no account is stored under accountKey, which becomes "Error data"; Olm errors
  // thrown inside the lambda reach the caller.
  bool stored = olmAccounts_.WithAccount(
      accountKey, [&](const std::shared_ptr<olmcpp::CppOlmAccount>& account) {
        auto message = std::make_shared<olmcpp::PreKeyMessage>(olmcpp::toByteArray(body));
        olmcpp::InboundSession session(account, message);
        plaintext = session.decrypt(message);
      });
  if (!stored) {
    err = "Error data";
    return "";
  }
  return plaintext;
}

std::string RpcWorker::DecryptText(const Request& request, std::string& err) {
  return DecryptText(request.get_header_value("OIKB"), request.body, err);
}

void RpcWorker::ServeRequest(const Request& request, httplib::Response& response) {
  // at() throws for an unknown path, but only the paths registered in StartServer are routed to
  // this handler.
  std::shared_ptr<RpcWorker> worker = workers_.at(request.path);
  std::string reply;
  std::string requestText = request.body;
  try {
    // For an encrypted endpoint `reply` doubles as the error slot: DecryptText fills it on a
    // missing key or account, and that text is then sent as is.
    if (worker->NeedEncrypt()) requestText = DecryptText(request, reply);
    std::string contentType = "application/json";
    // Example: a plain endpoint with an empty body replies "Empty request body"; an encrypted one
    // whose "OIKB" names no stored account replies "Error data"; both go out unencrypted as
    // application/json.
    if (reply.empty()) {
      reply = "Empty request body";
      if (!requestText.empty()) {
        try {
          // Only a parse error is caught here; the outer handler catches only errors thrown as
          // pointers, and any others leave this function.
          reply = worker->Response(nlohmann::json::parse(requestText));
          if (worker->NeedEncrypt()) {
            contentType = "text/plain";
            reply = EncryptText(request, reply);
          }
        } catch (const nlohmann::json::parse_error&) {
          reply = "Bad request format";
        }
      }
    }
    response.set_content(reply, contentType.c_str());
  } catch (const std::exception* error) {
    // The Olm wrapper throws newly allocated errors; freeing them here keeps a stream of bad
    // requests from growing memory. The reply is the server's own one for a foreign exception.
    delete error;
    response.status = 500;
    response.set_header("EXCEPTION_WHAT", "UNKNOWN");
  }
}

int RpcWorker::StartServer(const std::vector<std::shared_ptr<RpcWorker>>& workers) {
  // Fills in the default address unless Init already ran with a host.
  Init(kDefaultHost, kDefaultPort);
  // The RpcServer pointer is kept alongside server_ because ServeAfterBind is not part of the base
  // Server.
  auto server = std::make_shared<RpcServer>();
  server_ = server;
  if (!server_->is_valid()) {
    std::cout << "server has an error..." << std::endl;
    return 1;
  }
  // Address reuse only: a restarted helper may bind at once, but a second helper must not share
  // the port with a running one, as port reuse would let it.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  for (const std::shared_ptr<RpcWorker>& worker : workers) {
    // A second worker with the same URL replaces the first in the map that ServeRequest reads.
    workers_[worker->GetUrl()] = worker;
    server_->Post(worker->GetUrl(), &RpcWorker::ServeRequest);
  }
  // Printed before binding, so it appears even when the bind below fails.
  std::cout << "Server Up: " << host_ << ":" << port_ << std::endl;
  if (!server_->bind_to_port(host_, port_)) {
    std::cerr << "Cannot listen on " << host_ << ":" << port_
              << ": the address is in use or not available" << std::endl;
    return 1;
  }
  // Blocks in the event loop until the server is stopped; its result is not used, so 0 is returned
  // either way.
  server->ServeAfterBind();
  return 0;
}

std::string RpcWorker::Call(const std::string& body, const std::string& idKeyStr,
                            const std::string& oneTimeStr) {
  std::string contentType = "application/json";
  Headers headers;
  std::string payload = body;
  if (NeedEncrypt()) {
    // Without the helper's keys nothing is sent, and the error text is returned as the reply.
    if (idKeyStr.empty() || oneTimeStr.empty()) return "Error: idKeyStr or oneTimeStr is empty";
    // A new receiving account for each call: its keys tell the helper where to encrypt the reply,
    // and "OIKB" names the helper's account that decrypts this request.
    headers = MakeHeaders();
    headers.emplace("OIKB", idKeyStr);
    payload = EncryptText(idKeyStr, oneTimeStr, body);
    contentType = "text/plain";
  }
  std::shared_ptr<RpcClient> client;
  {
    std::lock_guard<std::mutex> lock(clientMutex_);
    // The client is made once per process, with the address Init holds at that moment, and is
    // shared by every worker.
    if (!client_) {
      Init(kDefaultHost, kDefaultPort);
      client_ = std::make_shared<RpcClient>(host_, port_);
    }
    // A copy of the pointer lets the request run outside clientMutex_, so calls from several
    // threads do not wait on one another here.
    client = client_;
  }
  RpcClient::Reply result = client->Post(url_, headers, payload, contentType, trustedListenerOnly_);
  if (result.error != Error::Success) return "Error: " + to_string(result.error);
  if (!NeedEncrypt()) return result.body;
  std::string err;
  // The reply is a message for the account that MakeHeaders stored under this call's "OIK", so
  // that key picks it from the store.
  std::string reply = DecryptText(headers.find("OIK")->second, result.body, err);
  // err holds "Error data" when that account has already left the store, for example after
  // kMaxStoredAccounts newer ones were added.
  return err.empty() ? reply : err;
}

void RpcWorker::RequireTrustedListener() { trustedListenerOnly_ = true; }

}  // namespace httplib

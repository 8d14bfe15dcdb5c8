#pragma once

#include "rpc/olm_account_store.h"
#include "rpc/rpc_client.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {

// One endpoint of the helper's loopback RPC. Request and reply bodies of an encrypted endpoint
// are each one Olm pre-key message; the keys travel in the headers "OIK", "OOT" and "OIKB".
// The helper serves the endpoints (StartServer, ServeRequest); the client calls them (Call).
class RpcWorker {
 public:
  explicit RpcWorker(const std::string& url);
  virtual ~RpcWorker();

  // Whether the endpoint's request and reply bodies are encrypted.
  virtual bool NeedEncrypt();
  // The endpoint itself: the reply text for a parsed request.
  virtual std::string Response(const nlohmann::json& request) = 0;

  std::string GetUrl() const;

  // Sets the address of the RPC; only the first call has an effect.
  static void Init(const std::string& host, int port);
  // The string member `key` of a JSON object; "" when missing or not a string.
  static std::string GetStr(const nlohmann::json& json, const std::string& key);
  // Makes and stores a new receiving account; returns its keys as headers "OIK" and "OOT".
  static Headers MakeHeaders();
  // Encrypts `text` into one pre-key message for the given keys; returns its text.
  static std::string EncryptText(const std::string& identityKey, const std::string& oneTimeKey,
                                 const std::string& text);
  // The same, to the keys in the request's "OIK" and "OOT"; "Error parameters!" when one is
  // missing.
  static std::string EncryptText(const Request& request, const std::string& text);
  // Decrypts `body` with the stored account of `accountKey`. Returns "" and sets `err` to
  // "Error parameters" (no key) or "Error data" (no such account); Olm failures are thrown.
  static std::string DecryptText(const std::string& accountKey, const std::string& body,
                                 std::string& err);
  // The same, with the account named by the request's "OIKB" and the request's body.
  static std::string DecryptText(const Request& request, std::string& err);

  // Helper side: serves the workers on host_:port_ until the server stops. Returns 0 after it
  // stopped, 1 when the server cannot be made or cannot listen.
  static int StartServer(const std::vector<std::shared_ptr<RpcWorker>>& workers);
  // Helper side: the handler of every registered path.
  static void ServeRequest(const Request& request, httplib::Response& response);

  // Client side: sends `body` to this endpoint and returns the reply text or an error text.
  // For an encrypted endpoint `idKeyStr`/`oneTimeStr` are the helper's keys from "/get-keys";
  // a reply that is not a message for this call's account throws an Olm error (by pointer).
  // The exchange is bounded in time and size (RpcClient); past either it fails as "Error: ...".
  std::string Call(const std::string& body, const std::string& idKeyStr,
                   const std::string& oneTimeStr);
  // Client side: this endpoint's calls send nothing to a listener that runs as neither the
  // superuser nor this process's user, and fail as "Error: Connection". For requests that carry
  // a secret: while the helper is down, any local program may listen on its port.
  void RequireTrustedListener();

  // Most receiving accounts a process keeps (about 7.5 KB each); the oldest make room for new
  // ones. Large enough that a caller whose connection waits a few seconds under a burst of
  // other callers still finds its account.
  static constexpr size_t kMaxStoredAccounts = 4096;

  static std::string host_;
  static int port_;
  static std::shared_ptr<RpcClient> client_;
  static std::shared_ptr<Server> server_;
  static std::map<std::string, std::shared_ptr<RpcWorker>> workers_;
  static OlmAccountStore olmAccounts_;

 protected:
  std::string url_;
  bool trustedListenerOnly_ = false;

 private:
  static std::mutex addressMutex_;
  static std::mutex clientMutex_;
};

}  // namespace httplib

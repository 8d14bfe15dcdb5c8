#pragma once

// Calls to the built TavrinVPNHelper on 127.0.0.1:15866 as its client makes them, and what
// its cores record, for the helper's black-box tests.
#include "client_tun_config.h"
#include "helper_process.h"
#include "rpc/rpc_worker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// TAVRIN_TEST_MACOS_DIR must be defined as a macro when compiling; the helper and core paths are
// built from it once.
inline const std::string kMacosDir = TAVRIN_TEST_MACOS_DIR;
inline const std::string kHelper = kMacosDir + "/TavrinVPNHelper";
inline const std::string kCore = kMacosDir + "/TavrinVPNConfusionS";

// Outcome of one POST. On a transport failure status stays 0 and body holds "no reply: " plus the
// httplib error text, so a missing reply differs from any HTTP status. hasContentType separates an
// absent header from an empty one, since get_header_value gives an empty string for both.
struct Reply {
  int status = 0;
  std::string contentType;
  std::string body;
  std::string exceptionWhat;
  bool hasContentType = false;
};

inline Reply Post(const std::string& path, const std::string& body, const httplib::Headers& headers,
                  const std::string& contentType) {
  // A fresh client for each call, so no connection is reused between requests; the 10 second read
  // timeout bounds a helper that never answers.
  httplib::Client client("127.0.0.1", 15866);
  client.set_read_timeout(10);
  auto result = client.Post(path, headers, body, contentType);
  Reply reply;
  if (!result) {
    reply.body = "no reply: " + httplib::to_string(result.error());
    return reply;
  }
  reply.status = result->status;
  reply.hasContentType = result->has_header("Content-Type");
  reply.contentType = result->get_header_value("Content-Type");
  reply.body = result->body;
  // httplib fills this header with an exception's what() when a handler throws; it is empty when
  // the header is absent.
  reply.exceptionWhat = result->get_header_value("EXCEPTION_WHAT");
  return reply;
}

struct Keys {
  std::string oik, oot;
};

inline Keys GetKeys() {
  // The keys come back unencrypted; parse and at() throw if the body is not JSON holding both OIK
  // and OOT, which includes the "no reply" body of a failed Post.
  Reply reply = Post("/get-keys", "{}", {}, "application/json");
  auto json = nlohmann::json::parse(reply.body);
  return {json.at("OIK").get<std::string>(), json.at("OOT").get<std::string>()};
}

// An encrypted request as the protocol builds it, with every part open to change.
struct EncryptedRequest {
  std::string path = "/clear-dns-cache";
  std::string text = "{}";
  // Fetched when the request object is built, so constructing one needs a serving helper.
  Keys helper = GetKeys();
  // The caller's own headers; Decrypt dereferences their OIK entry without a check, so it must
  // stay in them.
  httplib::Headers mine = httplib::RpcWorker::MakeHeaders();

  // change runs after encryption, so a test can alter headers or ciphertext exactly as they will
  // be sent; with no change the request goes out as built. OIKB names the helper key the body was
  // encrypted to.
  Reply Send(const std::function<void(httplib::Headers&, std::string&)>& change = nullptr) {
    httplib::Headers headers = mine;
    headers.emplace("OIKB", helper.oik);
    std::string body = httplib::RpcWorker::EncryptText(helper.oik, helper.oot, text);
    if (change) change(headers, body);
    return Post(path, body, headers, "text/plain");
  }
  std::string Decrypt(const std::string& body) {
    std::string err;
    std::string text = httplib::RpcWorker::DecryptText(mine.find("OIK")->second, body, err);
    // A refusal comes back as text starting "refused: " instead of being thrown, so tests can
    // compare it with EXPECT_EQ.
    return err.empty() ? text : "refused: " + err;
  }
  // The EXPECTs flag a non-200 or non-text reply, but whatever decrypts is still returned for
  // further checks.
  std::string Call() {
    Reply reply = Send();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/plain");
    return Decrypt(reply.body);
  }
};

inline std::string TunMode(const nlohmann::json& request) {
  EncryptedRequest call;
  call.path = "/tun-mode";
  // The request JSON, serialised, is the plaintext that gets encrypted.
  call.text = request.dump();
  return call.Call();
}

// Each nonempty line of the core's log is one JSON object, and a malformed line throws from parse.
// A missing log reads as empty and gives no records.
inline std::vector<nlohmann::json> CoreRecords(const HelperProcess& helper) {
  std::vector<nlohmann::json> records;
  std::istringstream lines(ReadFile(helper.RecordDir() + "/TavrinVPNConfusionS.log"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) records.push_back(nlohmann::json::parse(line));
  }
  return records;
}

inline std::vector<nlohmann::json> CoreEvents(const HelperProcess& helper,
                                              const std::string& event) {
  std::vector<nlohmann::json> found;
  for (auto& record : CoreRecords(helper)) {
    // operator[] on a record without "event" yields null, which never equals the string, so such
    // records are skipped.
    if (record["event"] == event) found.push_back(record);
  }
  return found;
}

// The search resumes one past each hit, so every occurrence of the flush command is counted; a
// missing log gives 0.
inline size_t DnsFlushes(const HelperProcess& helper) {
  std::string log = ReadFile(helper.RecordDir() + "/dscacheutil.log");
  size_t count = 0;
  for (size_t at = log.find("dscacheutil -flushcache"); at != std::string::npos;
       at = log.find("dscacheutil -flushcache", at + 1)) {
    ++count;
  }
  return count;
}

inline nlohmann::json RunRequest(const std::string& exePath,
                                 const std::string& config = ClientTunConfig()) {
  // configJson carries the config as a string, not as a nested object.
  return {{"op", "run"}, {"exePath", exePath}, {"configJson", config}};
}

// A bundle folder of the test's own: a copy of the built helper beside a core written here.
class TempBundle {
 public:
  // copy_file throws if the helper cannot be copied there. An empty script leaves the bundle
  // without a core. Otherwise the temporary ofstream is flushed and closed at the end of its
  // statement, before permissions makes the file owner read, write and execute so the helper can
  // run it.
  explicit TempBundle(const std::string& coreScript) {
    std::filesystem::copy_file(kHelper, Helper());
    if (!coreScript.empty()) {
      std::ofstream(Core()) << coreScript;
      std::filesystem::permissions(Core(), std::filesystem::perms::owner_all);
    }
  }
  std::string Helper() const { return dir_.Path() + "/TavrinVPNHelper"; }
  std::string Core() const { return dir_.Path() + "/TavrinVPNConfusionS"; }
  const std::string& Folder() const { return dir_.Path(); }

 private:
  TempDir dir_;
};

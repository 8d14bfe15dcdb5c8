/*
 * Checks how NetworkManagerWrapper::DoRequest reports requests that the test environment's
 * built-in API answers. The fixture builds a web checker on one loopback address, paired with a
 * node checker that has no servers, and wraps it. The wrapper's callback records its error text,
 * code, api string and reply document, and counts its calls, so each test can inspect exactly what
 * one request produced.
 */
#include "network_manager_debug.h"
#include "network_manager_wrapper.h"
#include "server_checker_node.h"
#include "server_checker_web.h"

#include "api_test_env.h"
#include "config.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <string>

namespace tavrinvpn {
namespace {

// The test environment's API answers inside DoRequest, without any network.
class BuiltInApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ApiTestEnv::Get().init_error, "");
    // Set before any checker or wrapper is built and cleared again in TearDown, so the flag is in
    // effect while they are created and does not carry over into later tests in the same binary.
    Config::config_base_.is_test = true;
    web_ = std::make_shared<ServerCheckerWeb>(
        &parent_, QStringList{"127.0.0.9"},
        std::make_shared<ServerCheckerNode>(&parent_, QStringList{}));
    web_->Init();
    wrapper_ = NetworkManagerWrapper::GetNetworkManangerWrapper(
        &parent_, web_,
        [this](const std::string& err, int code, const std::string& api, const QJsonDocument& doc) {
          ++calls_;
          err_ = err;
          code_ = code;
          api_ = api;
          doc_ = doc;
        });
  }
  void TearDown() override { Config::config_base_.is_test = false; }

  QObject parent_;
  std::shared_ptr<ServerCheckerWeb> web_;
  std::shared_ptr<NetworkManagerWrapper> wrapper_;
  int calls_ = 0;
  std::string err_;
  int code_ = 0;
  std::string api_;
  QJsonDocument doc_;
};

TEST_F(BuiltInApiTest, UnknownPathIsNotFound) {
  wrapper_->DoRequest("/open/pc/logout", R"({"deviceId": "D"})");
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(err_, "Not Found");
  EXPECT_EQ(code_, 404);
  EXPECT_EQ(api_, "");
  EXPECT_EQ(doc_.object().value("api").toString(), "/open/pc/logout");
}

TEST_F(BuiltInApiTest, BodyThatIsNotAnObjectIsFormatError) {
  // A JSON array and text that does not parse both give the same refusal. calls_ is reset for each
  // body, so each body must trigger exactly one callback.
  for (const char* body : {"[1]", "not json"}) {
    calls_ = 0;
    wrapper_->DoRequest("/open/pc/sync-nodes", body);
    EXPECT_EQ(calls_, 1);
    EXPECT_EQ(err_, "Error format") << body;
    EXPECT_EQ(code_, 902);
    EXPECT_EQ(doc_.object().value("api").toString(), "/open/pc/sync-nodes");
  }
}

}  // namespace
}  // namespace tavrinvpn

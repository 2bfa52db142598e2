// The token flow keeps what it read of the stored pair while the local store is unchanged: a
// write through any path of the SDK is what the next call returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "android/android_risk_sdk.h"
#include "common/wall_clock.h"
#include "core/risk_app.h"
#include "core/stored_names.h"
#include "core/token_flow.h"
#include "store/store_site.h"
#include "testing/fake_host.h"

namespace risk {
namespace {

class StoredTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/stored-token-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    site_ = {"com.example.app", pattern};
    substituteStoreSiteForTesting(&site_);
  }
  void TearDown() override {
    substituteStoreSiteForTesting(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(site_.dataDirectory, ignored);
  }

  // Cached only: the stored token when it is usable, and never a request.
  std::string cachedToken() { return obtainToken(*app_, {}, true).token; }

  testing::FakeHost host_;
  StoreSite site_;
  AndroidRiskSdk sdk_;
  RiskApp* app_ = sdk_.findApp("app-key");
  const std::string fullName_ = std::string("app-key:") + kStoredTokenName;
};

TEST_F(StoredTokenTest, EveryWritePathReachesTheNextCall) {
  const std::string now = std::to_string(wallClockMs());
  app_->setAppValues({{kStoredTokenName, "first"}, {kStoredTokenTimeName, now}});
  ASSERT_EQ(cachedToken(), "first");
  ASSERT_EQ(cachedToken(), "first");

  struct Case {
    const char* path;
    std::function<void()> write;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the app's value (the host's native)", [&] { app_->setAppValue(kStoredTokenName, "by-app-value"); }, "by-app-value"},
      {"the pair, as a request stores it", [&] { app_->setAppValues({{kStoredTokenName, "by-pair"}, {kStoredTokenTimeName, now}}); }, "by-pair"},
      {"the SDK's value under the full name", [&] { sdk_.saveValue(fullName_, "by-sdk-value"); }, "by-sdk-value"},
      {"the SDK's values", [&] { sdk_.saveValues({{fullName_, "by-sdk-values"}}); }, "by-sdk-values"},
      {"the store itself", [&] { sdk_.store().putEntry(fullName_, "by-store"); }, "by-store"},
      {"a removal", [&] { app_->setAppValue(kStoredTokenName, ""); }, ""},
      {"a value made where none is", [&] { sdk_.loadOrCreateValue(fullName_, [] { return std::string("made"); }); }, "made"},
      {"an expired time", [&] { app_->setAppValue(kStoredTokenTimeName, "1"); }, ""},
  };
  for (const Case& c : cases) {
    c.write();
    const std::string token = cachedToken();
    // Nothing usable gives a Local token, which carries "!" between its fields.
    EXPECT_TRUE(c.expected.empty() ? token.find('!') != std::string::npos : token == c.expected)
        << c.path << ": " << token;
  }
}

}  // namespace
}  // namespace risk

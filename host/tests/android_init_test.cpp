#include "host/android_init.h"

#include <gtest/gtest.h>

#include "android/android_risk_sdk.h"
#include "core/tests/fake_host_bridge.h"
#include "core/tests/log_lines.h"

namespace risk {
namespace {

TEST(AndroidInit, WithoutAnEnvironmentFailsAndStartsNothing) {
  coretest::FakeHostBridge host;
  coretest::LogLines log;
  AndroidRiskSdk sdk;
  EXPECT_FALSE(initAndroid(sdk, nullptr, nullptr));
  EXPECT_EQ(log.count(platform::LogPriority::Error, "fail to da2_android_init"), 1);
  EXPECT_EQ(sdk.sdkVersion, "");
  EXPECT_EQ(sdk.packageName, "");
}

}  // namespace
}  // namespace risk

#include "host/android_init.h"

#include <gtest/gtest.h>

#include "android/android_risk_sdk.h"
#include "testing/fake_host.h"
#include "testing/log_recorder.h"

namespace risk {
namespace {

TEST(AndroidInit, WithoutAnEnvironmentFailsAndStartsNothing) {
  testing::FakeHost host;
  testing::LogRecorder log;
  AndroidRiskSdk sdk;
  EXPECT_FALSE(initAndroid(sdk, nullptr, nullptr));
  EXPECT_EQ(log.count(platform::LogPriority::Error, "fail to da2_android_init"), 1);
  EXPECT_EQ(sdk.sdkVersion, "");
  EXPECT_EQ(sdk.packageName, "");
}

}  // namespace
}  // namespace risk

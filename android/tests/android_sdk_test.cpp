#include "android/android_risk_sdk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "android/android_risk_app.h"
#include "testing/fake_host.h"

namespace risk {
namespace {

using testing::FakeHost;

TEST(AndroidSdk, MakesAndroidContextsAndReachesTheHost) {
  FakeHost host;
  AndroidRiskSdk sdk;
  RiskApp* app = sdk.findApp("k");
  ASSERT_NE(app, nullptr);

  app->onRiskEvent(3, 4101, "not passed on");
  app->deliverSituation("{\"ok\":1}");
  EXPECT_EQ(sdk.broadcastEvent(5, 6, "x"), 1);
  const std::vector<FakeHost::Delivery> expected = {{"k", 3, 4101, ""}, {"k", 5, 6, ""}};
  EXPECT_EQ(host.events(), expected);
  ASSERT_EQ(host.situations().size(), 1u);
  EXPECT_EQ(host.situations()[0], std::make_pair(std::string("k"), std::string("{\"ok\":1}")));

  EXPECT_EQ(sdk.postRequest("http://127.0.0.1:9/udid/m1", std::string("a\0b", 3)), nullptr);
  host.answerPosts(200, std::string("r\0s", 3));
  std::unique_ptr<PostReply> reply = sdk.postRequest("http://127.0.0.1:9/x", "");
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, std::string("r\0s", 3));
  const auto posts = host.posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].first, "http://127.0.0.1:9/udid/m1");
  EXPECT_EQ(posts[0].second, std::string("a\0b", 3));
}


// A report that reads the SDK's store after a while, so that it is still running when the SDK
// goes. It reaches the store without a virtual call: the SDK's dynamic type changes while its
// destructors run, and the test checks what the Android SDK's own destructor does.
class SlowReportApp : public AndroidRiskApp {
 public:
  using AndroidRiskApp::AndroidRiskApp;
  ~SlowReportApp() override { stopReports(); }
  void reportSituation(std::unique_ptr<StringMap>) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      started = true;
    }
    startedSignal.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    *readBack = static_cast<AndroidRiskSdk&>(sdk()).store().getEntry(appKey() + ":Scene");
  }
  std::mutex mutex;
  std::condition_variable startedSignal;
  bool started = false;
  std::shared_ptr<std::string> readBack = std::make_shared<std::string>();
};

class SlowReportSdk : public AndroidRiskSdk {
 public:
  RiskApp* createApp(const std::string& appKey) override { return new SlowReportApp(appKey, this); }
};

TEST(AndroidSdk, DestructionWaitsForAReportInProgress) {
  FakeHost host;
  auto sdk = std::make_unique<SlowReportSdk>();
  auto* app = static_cast<SlowReportApp*>(sdk->findApp("k"));
  app->setAppValue("Scene", "checkout");
  auto readBack = app->readBack;
  app->scheduleReport(-1, {});
  {
    std::unique_lock<std::mutex> lock(app->mutex);
    ASSERT_TRUE(app->startedSignal.wait_for(lock, std::chrono::seconds(3), [&] { return app->started; }));
  }
  sdk.reset();
  EXPECT_EQ(*readBack, "checkout") << "the report ended before the store went";
}

}  // namespace
}  // namespace risk

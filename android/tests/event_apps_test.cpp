// Delivery through the SDK's registry: every app passes each event to the host without its
// text, also apps registered while events are being delivered.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "android/android_risk_app.h"
#include "core/risk_sdk.h"
#include "events/android_event_list.h"
#include "hostapi/host_bridge.h"
#include "hostapi/silent_host_bridge.h"

namespace risk {
namespace {

// Records deliveries; every thread can attach.
class EventRecordingBridge : public SilentHostBridge {
 public:
  bool attachThread(bool& attachedHere) override {
    attachedHere = false;
    return true;
  }
  void deliverEvent(const std::string& appKey, int32_t type, int32_t code, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(appKey + "/" + std::to_string(type) + "/" + std::to_string(code) + "/" + text);
  }

  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  bool waitForEvents(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// The Android apps and list on the plain SDK object, which needs no Java side to exist.
class AppsSdk : public RiskSdk {
 public:
  RiskApp* createApp(const std::string& appKey) override { return new AndroidRiskApp(appKey, this); }
  std::unique_ptr<EventList> createEventList() override { return std::make_unique<AndroidEventList>(this); }
};

class EventAppsTest : public testing::Test {
 protected:
  EventAppsTest() { installHostBridge(&bridge_); }
  ~EventAppsTest() override { installHostBridge(nullptr); }

  EventRecordingBridge bridge_;
};

TEST_F(EventAppsTest, EveryAppReceivesEachEventWithoutItsText) {
  auto sdk = std::make_unique<AppsSdk>();
  sdk->setUp();
  EventList* list = sdk->events();
  sdk->findApp("b");
  sdk->findApp("a");
  list->addEvent(8, 3, "secret text");
  list->enableDelivery();
  ASSERT_TRUE(bridge_.waitForEvents(2));
  sdk->findApp("");
  list->addEvent(1000, 4, "host text");
  list->addEvent(8, 3, "secret text");
  sdk.reset();  // the list's flush thread ends with it
  EXPECT_EQ(bridge_.events(), (std::vector<std::string>{"a/8/3/", "b/8/3/", "/1000/4/", "a/1000/4/", "b/1000/4/"}));
}

TEST_F(EventAppsTest, AppsRegisteredDuringDeliveryAreSafe) {
  auto sdk = std::make_unique<AppsSdk>();
  sdk->setUp();
  EventList* list = sdk->events();
  list->enableDelivery();
  std::thread registering([&sdk] {
    for (int i = 0; i < 200; ++i) sdk->findApp("app" + std::to_string(i));
  });
  for (uint32_t i = 0; i < 200; ++i) list->addEvent(1000, 1, nullptr);
  registering.join();
  list->addEvent(1000, 2, nullptr);
  sdk.reset();
  size_t last = 0;
  for (const std::string& event : bridge_.events()) last += event.find("/1000/2/") != std::string::npos ? 1 : 0;
  EXPECT_EQ(last, 200u);
}

}  // namespace
}  // namespace risk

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
#include "testing/fake_host.h"

namespace risk {
namespace {

// Deliveries as "app/type/code/text".
std::vector<std::string> deliveries(testing::FakeHost& host) {
  std::vector<std::string> texts;
  for (const auto& event : host.events()) {
    texts.push_back(event.appKey + "/" + std::to_string(event.type) + "/" + std::to_string(event.code) + "/" +
                    event.text);
  }
  return texts;
}

// The Android apps and list on the plain SDK object, which needs no Java side to exist.
class AppsSdk : public RiskSdk {
 public:
  RiskApp* createApp(const std::string& appKey) override { return new AndroidRiskApp(appKey, this); }
  std::unique_ptr<EventList> createEventList() override { return std::make_unique<AndroidEventList>(this); }
};

class EventAppsTest : public ::testing::Test {
 protected:
  testing::FakeHost bridge_;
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
  EXPECT_EQ(deliveries(bridge_), (std::vector<std::string>{"a/8/3/", "b/8/3/", "/1000/4/", "a/1000/4/", "b/1000/4/"}));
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
  for (const std::string& event : deliveries(bridge_)) last += event.find("/1000/2/") != std::string::npos ? 1 : 0;
  EXPECT_EQ(last, 200u);
}

}  // namespace
}  // namespace risk

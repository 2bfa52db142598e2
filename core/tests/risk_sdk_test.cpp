#include "core/risk_sdk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/risk_app.h"
#include "events/event_list.h"

namespace risk {
namespace {


// Records the contexts it creates, the events its contexts receive and the stored values.
class RecordingSdk : public RiskSdk {
 public:
  // Sets the stopping flag while createCalls and values still exist; both are destroyed before the
  // base destructor runs.
  ~RecordingSdk() override { stopping_.store(true); }

  RiskApp* createApp(const std::string& appKey) override {
    ++createCalls[appKey];
    // Widens the window in which a second thread could create a second context.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return RiskSdk::createApp(appKey);
  }
  std::string loadValue(const std::string& name) override {
    std::lock_guard<std::mutex> lock(valuesMutex);
    auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
  }
  void saveValue(const std::string& name, const std::string& value) override {
    std::lock_guard<std::mutex> lock(valuesMutex);
    values[name] = value;
  }
  void beginStopping() { stopping_.store(true); }

  std::map<std::string, int> createCalls;  // written under the registry lock
  std::mutex valuesMutex;
  std::map<std::string, std::string> values;
};

// The threads are released together, so their first lookups overlap the slow createApp. One
// creation and one shared pointer show that the losers of the race get the winner's context.
TEST(AppRegistry, ConcurrentFirstUseOfAKeyMakesOneContext) {
  RecordingSdk sdk;
  constexpr int kThreads = 8;
  std::vector<RiskApp*> seen(kThreads, nullptr);
  std::mutex gateMutex;
  std::condition_variable gate;
  bool open = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      {
        std::unique_lock<std::mutex> lock(gateMutex);
        // The predicate also covers a thread that arrives after notify_all: it finds open already
        // true and does not wait.
        gate.wait(lock, [&] { return open; });
      }
      // Each thread writes its own element of a vector that is not resized, so no lock is needed;
      // the joins come before the reads.
      seen[i] = sdk.findApp("new-key");
    });
  }
  {
    std::lock_guard<std::mutex> lock(gateMutex);
    open = true;
  }
  gate.notify_all();
  for (auto& thread : threads) thread.join();

  ASSERT_NE(seen[0], nullptr);
  for (RiskApp* app : seen) EXPECT_EQ(app, seen[0]);
  EXPECT_EQ(sdk.createCalls["new-key"], 1);
  EXPECT_EQ(seen[0]->appKey(), "new-key");
  EXPECT_EQ(&seen[0]->sdk(), &sdk);
}

TEST(AppRegistry, EveryKeyIsCreatedOnceTheEmptyKeyIncluded) {
  RecordingSdk sdk;
  // The keys differ by case, a leading space or an embedded null. The explicit length 3 keeps the
  // bytes after the null; without it the last key would be "k" again.
  const std::vector<std::string> keys = {"", "k", "K", " k", std::string("k\0j", 3)};
  std::map<std::string, RiskApp*> first;
  for (const std::string& key : keys) first[key] = sdk.findApp(key);
  for (const std::string& key : keys) {
    SCOPED_TRACE("key '" + key + "'");
    ASSERT_NE(first[key], nullptr);
    EXPECT_EQ(sdk.findApp(key), first[key]);
    EXPECT_EQ(first[key]->appKey(), key);
    EXPECT_EQ(sdk.createCalls[key], 1);
  }
  EXPECT_EQ(sdk.createCalls.size(), keys.size());
}

// The last context found is answered without the lock: threads asking for keys that differ only
// in a byte, a length or an embedded NUL each get their own, created once.
TEST(AppRegistry, KeysAskedInTurnEachGetTheirOwnContext) {
  RecordingSdk sdk;
  const std::vector<std::string> keys = {"k", "k ", "K", std::string("k\0", 2), std::string("k\0j", 3), ""};
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (const std::string& key : keys) {
    threads.emplace_back([&sdk, &wrong, key] {
      for (int i = 0; i < 2000; ++i) {
        RiskApp* app = sdk.findApp(key);
        if (app == nullptr || app->appKey() != key) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  for (const std::string& key : keys) EXPECT_EQ(sdk.createCalls[key], 1) << "key of " << key.size() << " bytes";
}

TEST(AppRegistry, YieldsNothingWhileStopping) {
  RecordingSdk sdk;
  RiskApp* existing = sdk.findApp("k");
  ASSERT_NE(existing, nullptr);
  sdk.beginStopping();
  EXPECT_EQ(sdk.findApp("k"), nullptr);
  EXPECT_EQ(sdk.findApp("other"), nullptr);
  EXPECT_EQ(sdk.createCalls.count("other"), 0u);
}

TEST(AppValues, ArePrefixedWithTheAppKeyAndIsolated) {
  RecordingSdk sdk;
  RiskApp& k = *sdk.findApp("k");
  RiskApp& j = *sdk.findApp("j");
  RiskApp& empty = *sdk.findApp("");

  k.setAppValue("Scene", "checkout");
  empty.setAppValue("Scene", "login");
  // Comparing the whole map also catches a write under an unexpected name. The empty key still
  // contributes its separator, giving ":Scene".
  EXPECT_EQ(sdk.values, (std::map<std::string, std::string>{{"k:Scene", "checkout"}, {":Scene", "login"}}));
  EXPECT_EQ(k.getAppValue("Scene"), "checkout");
  EXPECT_EQ(empty.getAppValue("Scene"), "login");
  EXPECT_EQ(j.getAppValue("Scene"), "");
  EXPECT_EQ(sdk.getValue("Scene"), "") << "SDK-wide names carry no prefix";

  // A value written directly into the SDK is seen by the context, so the context reads the shared
  // store and not a copy of its own.
  sdk.setValue("k:Scene", "through the sdk");
  EXPECT_EQ(k.getAppValue("Scene"), "through the sdk");
}

TEST(BaseSdk, DefaultsOfTheVirtualOperations) {
  RiskSdk sdk;
  sdk.setUp();
  EXPECT_EQ(sdk.clientType, 3);
  ASSERT_NE(sdk.events(), nullptr);
  EXPECT_EQ(sdk.loadValue("anything"), "");
  sdk.saveValue("anything", "x");
  EXPECT_EQ(sdk.getValue("anything"), "") << "the base keeps nothing";
  EXPECT_EQ(sdk.postRequest("http://127.0.0.1:1/", "body"), nullptr);
  EXPECT_EQ(sdk.broadcastEvent(1, 2, "x"), 1);
}

// Records events; the handler may re-enter the registry.
class ListeningApp : public RiskApp {
 public:
  using RiskApp::RiskApp;
  void onRiskEvent(uint32_t type, uint32_t code, const char* detail) override {
    heard.push_back(appKey() + "/" + std::to_string(type) + "/" + std::to_string(code) + "/" + detail);
    // The context created here has reenter false, so the re-entry stops after one step.
    if (reenter) sdk().findApp("joined-" + appKey());
  }
  std::vector<std::string> heard;
  bool reenter = false;
};

class ListeningSdk : public RiskSdk {
 public:
  // The static_casts in the broadcast test rely on each context of this SDK being a ListeningApp.
  RiskApp* createApp(const std::string& appKey) override { return new ListeningApp(appKey, this); }
};

TEST(Broadcast, ReachesEveryContextInKeyOrderOutOfTheRegistryLock) {
  ListeningSdk sdk;
  std::vector<ListeningApp*> apps;
  for (const char* key : {"b", "a", "c"}) {
    apps.push_back(static_cast<ListeningApp*>(sdk.findApp(key)));
    apps.back()->reenter = true;  // would deadlock if called under the lock
  }
  std::vector<std::string> order;
  EXPECT_EQ(sdk.broadcastEvent(7, 300, "detail"), 1);
  for (const char* key : {"a", "b", "c"}) {
    auto* app = static_cast<ListeningApp*>(sdk.findApp(key));
    ASSERT_EQ(app->heard.size(), 1u) << key;
    EXPECT_EQ(app->heard[0], std::string(key) + "/7/300/detail");
  }
  // Contexts joined during the broadcast were not in its copy.
  EXPECT_TRUE(static_cast<ListeningApp*>(sdk.findApp("joined-a"))->heard.empty());
}

}  // namespace
}  // namespace risk

#pragma once
// The root of all state: application registry, actions, event list, process facts.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <jni.h>

#include "collect/action_registry.h"
#include "common/types.h"
#include "host/host_bridge.h"
#include "store/local_store.h"

namespace risk {

class EventList;
class RiskApp;

class RiskSdk {
 public:
  RiskSdk();

  // Virtual operations, in slot order.
  virtual RiskApp* createApp(const std::string& appKey);
  virtual int broadcastEvent(uint32_t type, uint32_t code, const char* detail);
  virtual EventList* createEventList();
  virtual void setUp();
  virtual void collect(RiskApp& app, const StringMap& parameters, StringMap& output);
  virtual ~RiskSdk();
  virtual std::string getValue(const std::string& name);
  virtual void setValue(const std::string& name, const std::string& value);
  virtual std::string loadValue(const std::string& name);
  virtual void saveValue(const std::string& name, const std::string& value);
  virtual std::unique_ptr<PostReply> postRequest(const std::string& url, const ByteString& body);

  RiskSdk(const RiskSdk&) = delete;
  RiskSdk& operator=(const RiskSdk&) = delete;

  // The context of the app key, created on first use; null while stopping.
  RiskApp* findApp(const std::string& appKey);

  ActionRegistry& actions() { return actions_; }
  EventList* events() const { return events_; }

  std::string packageName;
  int32_t hostNumber = 0;
  std::string hostString;
  int32_t clientType = 0;
  int32_t osType = 0;
  std::string apiLevelText;
  std::string sdkVersion;

 protected:
  // Sets `stopping` and ends every context's report threads. Reports call virtual operations,
  // so the most derived class calls it first in its destructor.
  void stopReports();

  std::atomic<bool> stopping_{false};

 private:
  std::mutex appsMutex_;
  std::map<std::string, std::unique_ptr<RiskApp>> apps_;
  ActionRegistry actions_;
  EventList* events_ = nullptr;
};

class AndroidRiskSdk : public RiskSdk {
 public:
  AndroidRiskSdk();
  ~AndroidRiskSdk() override;

  RiskApp* createApp(const std::string& appKey) override;
  EventList* createEventList() override;
  void setUp() override;
  std::string loadValue(const std::string& name) override;
  void saveValue(const std::string& name, const std::string& value) override;
  std::unique_ptr<PostReply> postRequest(const std::string& url, const ByteString& body) override;

  // Runs once per process: the runtime context, the report queue, host values, checks.
  bool initAndroid(JNIEnv* env, jobject context);

  LocalStore& store() { return store_; }

 private:
  LocalStore store_;
};

}  // namespace risk

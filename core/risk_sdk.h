#pragma once
// The root of all state: application registry, actions, event list, process facts.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/types.h"
#include "core/action_registry.h"
#include "core/collect_report.h"
#include "events/event_list.h"
#include "events/event_listener.h"
#include "hostapi/host_bridge.h"

namespace risk {

class RiskApp;

class RiskSdk : public EventListener {
 public:
  RiskSdk();
  // Stops the report threads, then frees the event list and the contexts. The SDK whose list
  // became the report queue's consumer is never destroyed in the library.
  virtual ~RiskSdk();
  RiskSdk(const RiskSdk&) = delete;
  RiskSdk& operator=(const RiskSdk&) = delete;

  // Makes the event list (and, in subclasses, registers the actions).
  virtual void setUp();
  virtual RiskApp* createApp(const std::string& appKey);
  virtual std::unique_ptr<EventList> createEventList();
  // Hands an event to every context, out of the registry lock.
  int broadcastEvent(uint32_t type, uint32_t code, const char* detail) override;
  virtual CollectReport collect(RiskApp& app, const StringMap& parameters, StringMap& output);
  // SDK-wide stored values; the base keeps nothing.
  virtual std::string getValue(const std::string& name);
  virtual void setValue(const std::string& name, const std::string& value);
  virtual std::string loadValue(const std::string& name);
  virtual void saveValue(const std::string& name, const std::string& value);
  // The stored value; when there is none, `make`'s value, saved first (an empty one is not).
  // The base gets and then sets; a store shared by several processes makes it one step, so
  // that only one of them makes the value.
  virtual std::string loadOrCreateValue(const std::string& name, const std::function<std::string()>& make);
  // Several values as one change, in the order given; the base saves them one by one.
  virtual void saveValues(const std::vector<std::pair<std::string, std::string>>& values);
  // Values saved together, read as one: a combination one change wrote. The base reads them
  // one by one.
  virtual std::vector<std::string> loadValues(const std::vector<std::string>& names);
  // True with the store's write generation, which changes with every write to it (of any
  // process): values read are still what it holds while the generation is unchanged. The base
  // keeps none: false.
  virtual bool storeGeneration(uint64_t& generation);
  // One HTTP exchange through the host; null without a reply.
  virtual std::unique_ptr<PostReply> postRequest(const std::string& url, const ByteString& body);

  // The context of the app key, created on first use; null while stopping.
  RiskApp* findApp(const std::string& appKey);

  ActionRegistry& actions() { return actions_; }
  // Made by setUp; owned by the SDK.
  EventList* events() const { return events_.get(); }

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
  std::atomic<RiskApp*> lastApp_{nullptr};
  ActionRegistry actions_;
  std::unique_ptr<EventList> events_;
};

}  // namespace risk

#include "core/risk_sdk.h"

#include <vector>

#include "core/risk_app.h"
#include "events/report_queue.h"

namespace risk {

RiskSdk::RiskSdk() = default;

RiskApp* RiskSdk::createApp(const std::string& appKey) { return new RiskApp(appKey, this); }

int RiskSdk::broadcastEvent(uint32_t type, uint32_t code, const char* detail) {
  std::vector<RiskApp*> contexts;
  {
    std::lock_guard<std::mutex> lock(appsMutex_);
    contexts.reserve(apps_.size());
    for (auto& entry : apps_) contexts.push_back(entry.second.get());
  }
  // Out of the lock: a handler may come back into the registry.
  for (RiskApp* app : contexts) app->onRiskEvent(type, code, detail);
  return 1;
}

std::unique_ptr<EventList> RiskSdk::createEventList() { return std::make_unique<EventList>(this); }

void RiskSdk::setUp() {
  clientType = 3;
  events_ = createEventList();
}

RiskSdk::~RiskSdk() {
  stopReports();
  // The list's flush thread broadcasts to the contexts: it ends before they go.
  if (events_) clearEventConsumer(events_.get());
  events_.reset();
  std::map<std::string, std::unique_ptr<RiskApp>> contexts;
  {
    std::lock_guard<std::mutex> lock(appsMutex_);
    lastApp_.store(nullptr, std::memory_order_release);
    contexts.swap(apps_);
  }
}

void RiskSdk::stopReports() {
  // Set before the snapshot: findApp checks the flag again under the same mutex, so no context can
  // be added after the list is taken and miss its stop.
  stopping_.store(true);
  std::vector<RiskApp*> contexts;
  {
    std::lock_guard<std::mutex> lock(appsMutex_);
    for (auto& entry : apps_) contexts.push_back(entry.second.get());
  }
  // Out of the lock: a report being made may still look an app up.
  for (RiskApp* app : contexts) app->stopReports();
}

std::string RiskSdk::getValue(const std::string& name) { return loadValue(name); }

void RiskSdk::setValue(const std::string& name, const std::string& value) { saveValue(name, value); }

std::string RiskSdk::loadValue(const std::string&) { return std::string(); }

void RiskSdk::saveValue(const std::string&, const std::string&) {}

std::string RiskSdk::loadOrCreateValue(const std::string& name, const std::function<std::string()>& make) {
  std::string value = getValue(name);
  if (!value.empty()) return value;
  value = make();
  if (!value.empty()) setValue(name, value);
  return value;
}

void RiskSdk::saveValues(const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) saveValue(name, value);
}

std::vector<std::string> RiskSdk::loadValues(const std::vector<std::string>& names) {
  std::vector<std::string> values;
  values.reserve(names.size());
  for (const std::string& name : names) values.push_back(loadValue(name));
  return values;
}

bool RiskSdk::storeGeneration(uint64_t&) { return false; }

std::unique_ptr<PostReply> RiskSdk::postRequest(const std::string&, const ByteString&) { return nullptr; }

RiskApp* RiskSdk::findApp(const std::string& appKey) {
  if (stopping_.load()) return nullptr;
  // Contexts live as long as the SDK: the last one found needs neither the lock nor the map.
  RiskApp* last = lastApp_.load(std::memory_order_acquire);
  if (last != nullptr && last->appKey() == appKey) return last;
  std::lock_guard<std::mutex> lock(appsMutex_);
  if (stopping_.load()) return nullptr;  // stopping began while this call waited
  auto found = apps_.find(appKey);
  RiskApp* app = found != apps_.end() ? found->second.get() : nullptr;
  if (app == nullptr) {
    std::unique_ptr<RiskApp> made(createApp(appKey));
    if (!made) return nullptr;
    app = made.get();
    apps_.emplace(appKey, std::move(made));
  }
  lastApp_.store(app, std::memory_order_release);
  return app;
}

}  // namespace risk

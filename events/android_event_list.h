#pragma once
// The Android event list: duplicate search, guarded delivery to the host, and the state
// derived from the events (risk codes, framework names, emulator codes, host text).
#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "common/json.h"
#include "common/types.h"
#include "events/event_list.h"

namespace risk {

// The short name of a framework or tool code, or null; the checks that report the codes own them.
using FrameworkNameLookup = const char* (*)(uint32_t type, uint32_t code);

class AndroidEventList : public EventList {
 public:
  // Without `names` no framework names are collected.
  explicit AndroidEventList(EventListener* owner, FrameworkNameLookup names = nullptr)
      : EventList(owner), names_(names) {}
  ~AndroidEventList() override { waitForFlush(); }

  // The count followed by the host text.
  std::string stateText() override;

  std::string hostText() override;
  std::string frameworkNames() override;
  void copyRiskCodes(StringMap& out) override;
  void copyRiskCodes(json::Value& out) override;
  bool callWithinFiveMinutes() const override;
  bool systemModified() const override { return systemModified_.load(std::memory_order_relaxed); }

 protected:
  void onEvent(uint32_t type, uint32_t code, const char* text) override;
  RiskEvent* findEvent(uint32_t type, uint32_t code, const char* text) override;
  bool deliver(RiskEvent& record) override;

 private:
  void addEmulatorCode(uint32_t code);
  void addFrameworkName(uint32_t type, uint32_t code);

  const FrameworkNameLookup names_;
  // Guarded by the list lock.
  std::string hostText_;
  std::set<std::string> frameworkNames_;
  std::set<int32_t> emulatorCodes_;
  StringMap riskCodes_;
  // Read without the lock, hence atomic.
  std::atomic<int64_t> lastCallMs_{0};
  std::atomic<bool> systemModified_{false};
};

}  // namespace risk

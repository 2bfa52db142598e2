#include "events/android_event_list.h"

#include <cstring>

#include "common/wall_clock.h"
#include "hostapi/host_attachment.h"

namespace risk {
namespace {

constexpr int64_t kFiveMinutesMs = 300000;

// The risk-code entries that an event type sets (type 3 is built from the emulator codes).
struct RiskCodeEntry {
  uint32_t type;
  const char* key;
  const char* value;
};
constexpr RiskCodeEntry kRiskCodes[] = {
    {EVENT_DEBUG, "K133", "8"},      {EVENT_PACKAGE, "K135", "10"}, {EVENT_HOOK, "K131", "6"},
    {EVENT_DUMP, "K132", "7"},       {EVENT_IDENTITY, "K134", "9"}, {EVENT_ROOT, "K136", "11"},
    {EVENT_CONTAINER, "K134", "9"},  {EVENT_CONTAINER, "K240", "12"},
};

bool setsSystemModified(uint32_t type, uint32_t code) {
  return (type == EVENT_DEBUG && code == 17) || (type == EVENT_HOOK && code == 50);
}

}  // namespace

void AndroidEventList::onEvent(uint32_t type, uint32_t code, const char* text) {
  for (const RiskCodeEntry& entry : kRiskCodes) {
    if (entry.type == type) riskCodes_[entry.key] = entry.value;
  }
  if (setsSystemModified(type, code)) systemModified_.store(true, std::memory_order_relaxed);
  switch (type) {
    case EVENT_EMULATOR:
      addEmulatorCode(code);
      break;
    case EVENT_HOOK:
    case EVENT_DUMP:
      addFrameworkName(type, code);
      break;
    case EVENT_HOST:
      if (code == 1) lastCallMs_.store(wallClockMs(), std::memory_order_relaxed);
      if ((code == 3 || code == 4) && hostText_ != text) {
        hostText_ = text;
        noteStateTextChange();
      }
      break;
    default:
      break;
  }
}

void AndroidEventList::addEmulatorCode(uint32_t code) {
  emulatorCodes_.insert(static_cast<int32_t>(code));
  std::string joined;
  for (const int32_t emulator : emulatorCodes_) {
    if (!joined.empty()) joined += '|';
    joined += std::to_string(emulator);
  }
  riskCodes_["K130"] = joined;
}

void AndroidEventList::addFrameworkName(uint32_t type, uint32_t code) {
  if (names_ == nullptr) return;
  if (const char* name = names_(type, code)) frameworkNames_.insert(name);
}

RiskEvent* AndroidEventList::findEvent(uint32_t type, uint32_t code, const char* text) {
  RiskEvent* newest = nullptr;
  for (uint32_t i = 0; i < heldCount(); ++i) {
    RiskEvent& record = heldEvent(i);
    if (record.event != type || record.code != code) continue;
    const bool textMatches = type == EVENT_HOST || (record.msg && std::strcmp(record.msg.get(), text) == 0);
    if (textMatches) newest = &record;
  }
  return newest;
}

bool AndroidEventList::deliver(RiskEvent& record) {
  if (record.event != EVENT_HOST && record.delivered) return false;
  // One attachment for the whole broadcast: each application's delivery is a host call.
  HostAttachment attachment;
  if (!attachment) return false;
  return EventList::deliver(record);
}

std::string AndroidEventList::stateText() {
  EventListGuard guard(lock_, EventListGuard::Read);
  if (!guard.held()) return {};
  return std::to_string(heldCount()) + hostText_;
}

std::string AndroidEventList::hostText() {
  EventListGuard guard(lock_, EventListGuard::Read);
  if (!guard.held()) return {};
  return hostText_;
}

std::string AndroidEventList::frameworkNames() {
  EventListGuard guard(lock_, EventListGuard::Read);
  if (!guard.held()) return {};
  std::string joined;
  for (const std::string& name : frameworkNames_) {
    if (!joined.empty()) joined += '|';
    joined += name;
  }
  return joined;
}

void AndroidEventList::copyRiskCodes(StringMap& out) {
  EventListGuard guard(lock_, EventListGuard::Read);
  if (!guard.held()) return;
  for (const auto& [key, value] : riskCodes_) out[key] = value;
}

void AndroidEventList::copyRiskCodes(json::Value& out) {
  if (!out.is_object() && !out.is_null()) return;
  EventListGuard guard(lock_, EventListGuard::Read);
  if (!guard.held()) return;
  for (const auto& [key, value] : riskCodes_) out[key] = value;
}

bool AndroidEventList::callWithinFiveMinutes() const {
  const int64_t lastCall = lastCallMs_.load(std::memory_order_relaxed);
  return lastCall != 0 && wallClockMs() - lastCall < kFiveMinutesMs;
}

}  // namespace risk

/*
 * Stores events in a ring and hands them to the owner once delivery is enabled. addEvent does its
 * work under the write lock: derive facts through onEvent, look for a repeat, fill a slot,
 * deliver. enableDelivery flips the switch and starts a thread that delivers what was held before.
 * Subclasses change the behaviour through onEvent, findEvent and deliver; by default there is no
 * duplicate search, so each event takes a new slot.
 */
#include "events/event_list.h"

#include <cstring>
#include <system_error>

#include "common/json.h"
#include "common/wall_clock.h"
#include "platform/log.h"

namespace risk {

EventList::EventList(EventListener* owner) : owner_(owner) {}

// A subclass that overrides deliver must already have joined in its own destructor, since by now
// its part of the object is gone.
EventList::~EventList() { waitForFlush(); }

void EventList::waitForFlush() {
  if (flushThread_.joinable()) flushThread_.join();
}

void EventList::onEvent(uint32_t, uint32_t, const char*) {}

RiskEvent* EventList::findEvent(uint32_t, uint32_t, const char*) { return nullptr; }

bool EventList::deliver(RiskEvent& record) {
  if (owner_ != nullptr) owner_->broadcastEvent(record.event, record.code, record.msg.get());
  return true;
}

// Adding kCapacity keeps the unsigned subtraction from wrapping: with next_ 5 and count_ 5, i = 0
// gives 100 % 100 = 0; with a full ring and next_ 3 it gives slot 3.
RiskEvent& EventList::heldEvent(uint32_t i) { return ring_[(next_ + kCapacity - count_ + i) % kCapacity]; }

RiskEvent& EventList::takeSlot() {
  if (count_ < kCapacity) ++count_;
  RiskEvent& record = ring_[next_];
  next_ = (next_ + 1) % kCapacity;
  // A full ring reuses the oldest slot, whose flag still belongs to the event being dropped.
  record.delivered = false;
  return record;
}

void EventList::addEvent(uint32_t type, uint32_t code, const char* text) {
  EventListGuard guard(lock_, EventListGuard::Write);
  if (!guard.held()) return;
  if (text == nullptr) text = "";
  onEvent(type, code, text);
  RiskEvent* found = findEvent(type, code, text);
  if (found != nullptr) LOGW("event exist");  // fixed text
  RiskEvent& record = found != nullptr ? *found : takeSlot();
  record.ts = wallClockMs();
  record.event = type;
  record.code = code;
  record.msg.reset(strdup(text));
  if (!record.msg) LOGW("event list fail to dup msg %s", text);
  if (delivering_ && deliver(record)) record.delivered = true;
}

void EventList::enableDelivery() {
  bool flushHere = false;
  {
    EventListGuard guard(lock_, EventListGuard::Write);
    if (!guard.held()) return;
    if (delivering_) return;
    delivering_ = true;
    flushHere = !startFlushThread();
  }
  // Without a thread the held events would wait for their next occurrence.
  if (flushHere) flushPending();
}

// Called under the write lock: the flush thread waits for it to be released.
bool EventList::startFlushThread() {
  try {
    flushThread_ = std::thread([this] {
      try {
        flushPending();
      } catch (...) {
        // Out of memory while delivering: what is left waits for its next occurrence.
      }
    });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void EventList::flushPending() {
  EventListGuard guard(lock_, EventListGuard::Read);
  if (!guard.held()) return;
  for (uint32_t i = 0; i < count_; ++i) {
    RiskEvent& record = heldEvent(i);
    // addEvent may have delivered a held event between the switch and this flush; the flag
    // prevents a second delivery.
    if (!record.delivered && deliver(record)) record.delivered = true;
  }
}

std::string EventList::stateText() {
  EventListGuard guard(lock_, EventListGuard::Read);
  if (!guard.held()) return {};
  return std::to_string(count_);
}

std::string EventList::historyJson() {
  EventListGuard guard(lock_, EventListGuard::Read);
  if (!guard.held()) return {};
  if (count_ == 0) return {};
  json::Value history = json::Value::array();
  for (uint32_t i = 0; i < count_; ++i) {
    const RiskEvent& record = heldEvent(i);
    json::Value item = {{"ts", record.ts},
                        {"event", static_cast<int64_t>(record.event)},
                        {"code", static_cast<int64_t>(record.code)}};
    if (record.msg) item["msg"] = record.msg.get();
    history.push_back(std::move(item));
  }
  return json::dump(history);
}

}  // namespace risk

#include "events/event_list.h"

#include <cstring>
#include <system_error>

#include "common/json.h"
#include "common/thread_names.h"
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
  record.delivered = false;
  record.serial = additions_.fetch_add(1, std::memory_order_release) + 1;
  stateGeneration_.fetch_add(1, std::memory_order_release);
  return record;
}

void EventList::addEvent(uint32_t type, uint32_t code, const char* text) {
  const uint64_t ticket = recordEvent(type, code, text);
  if (ticket != 0) awaitDelivery(ticket);
}

uint64_t EventList::recordEvent(uint32_t type, uint32_t code, const char* text) {
  EventListGuard guard(lock_, EventListGuard::Write);
  if (!guard.held()) return 0;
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
  if (!delivering_) return 0;
  return queueDeliveryLocked(record);
}

// A host event goes out on every occurrence, any other event until it has gone out once.
uint64_t EventList::queueDeliveryLocked(const RiskEvent& record) {
  if (record.delivered && record.event != EVENT_HOST) return 0;
  PendingDelivery offer;
  offer.event.delivered = record.delivered;
  offer.event.serial = record.serial;
  offer.event.ts = record.ts;
  offer.event.event = record.event;
  offer.event.code = record.code;
  if (record.msg) offer.event.msg.reset(strdup(record.msg.get()));
  offer.slot = static_cast<uint32_t>(&record - ring_);
  std::lock_guard<std::mutex> lock(deliveryMutex_);
  offer.ticket = ++lastTicket_;
  pending_.push_back(std::move(offer));
  return lastTicket_;
}

void EventList::queueHeldLocked() {
  for (uint32_t i = 0; i < count_; ++i) queueDeliveryLocked(heldEvent(i));
}

bool EventList::claimDeliveringLocked() {
  if (deliveringThread_ != std::thread::id()) return false;
  deliveringThread_ = std::this_thread::get_id();
  return true;
}

void EventList::awaitDelivery(uint64_t ticket) {
  {
    std::unique_lock<std::mutex> lock(deliveryMutex_);
    // The host's callback reported an event on the delivering thread: it goes out after this one.
    if (deliveringThread_ == std::this_thread::get_id()) return;
    deliveryDone_.wait(lock, [&] { return doneTicket_ >= ticket || deliveringThread_ == std::thread::id(); });
    if (doneTicket_ >= ticket) return;
    claimDeliveringLocked();
  }
  deliverQueued();
}

// Runs on the thread that claimed the delivery, until the queue is empty.
void EventList::deliverQueued() {
  for (;;) {
    PendingDelivery offer;
    {
      std::lock_guard<std::mutex> lock(deliveryMutex_);
      if (pending_.empty()) {
        deliveringThread_ = std::thread::id();
        deliveryDone_.notify_all();
        return;
      }
      offer = std::move(pending_.front());
      pending_.pop_front();
    }
    bool sent = false;
    if (!offer.dropped) {
      try {
        sent = deliver(offer.event);
      } catch (...) {
        // Out of memory while delivering: the event waits for its next occurrence.
      }
    }
    finishDelivery(offer, sent);
  }
}

void EventList::finishDelivery(const PendingDelivery& offer, bool sent) {
  EventListGuard guard(lock_, EventListGuard::Write);
  std::lock_guard<std::mutex> lock(deliveryMutex_);
  if (sent && guard.held()) {
    RiskEvent& record = ring_[offer.slot];
    if (record.serial == offer.event.serial) record.delivered = true;
    if (offer.event.event != EVENT_HOST) {
      for (PendingDelivery& later : pending_) {
        if (later.event.serial == offer.event.serial) later.dropped = true;
      }
    }
  }
  doneTicket_ = offer.ticket;
  deliveryDone_.notify_all();
}

void EventList::enableDelivery() {
  bool deliverHere = false;
  {
    EventListGuard guard(lock_, EventListGuard::Write);
    if (!guard.held()) return;
    if (delivering_) return;
    delivering_ = true;
    queueHeldLocked();
    std::lock_guard<std::mutex> lock(deliveryMutex_);
    if (pending_.empty() || !claimDeliveringLocked()) return;
    deliverHere = !startFlushThread();
  }
  // Without a thread the held events go out on this one.
  if (deliverHere) deliverQueued();
}

// Called with the delivery claimed; the thread delivers the held events and what follows them.
bool EventList::startFlushThread() {
  try {
    flushThread_ = std::thread([this] {
      nameCurrentThread(kEventFlushThreadName);
      deliverQueued();
    });
    return true;
  } catch (const std::system_error&) {
    return false;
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

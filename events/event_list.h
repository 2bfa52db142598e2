#pragma once
// Risk events held by the SDK: merged, counted, turned into risk codes, delivered to the host.
// The list keeps the latest 100 distinct events in a ring; every walk goes oldest to newest.
//
// Delivery runs outside the list lock, so that the host may call any native (which reads the
// list) from inside its event callback. What is to be delivered is queued under the lock, in
// the order of the list's changes, and one thread at a time delivers the queue; a record is
// marked delivered after the host call, and the other pending offers of a delivered event are
// dropped, so that it still goes out once.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "common/json.h"
#include "common/types.h"
#include "events/event_list_lock.h"
#include "events/event_listener.h"
#include "events/risk_event.h"

namespace risk {

class EventList {
 public:
  static constexpr uint32_t kCapacity = 100;

  // `owner` hears of every delivered event; not owned, may be null.
  explicit EventList(EventListener* owner);
  // Waits for the flush thread.
  virtual ~EventList();
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  // Inserts or refreshes an event (the report queue's consumer). A null text is stored empty.
  // Returns once the event has been offered to the host, unless this thread is the one
  // delivering (a native called from the host's event callback).
  void addEvent(uint32_t type, uint32_t code, const char* text);
  // Switches delivery on; the first call also delivers what is held, once, on its own thread.
  void enableDelivery();
  // Held events as a JSON array text; empty when there are none.
  std::string historyJson();
  // The decimal count of held events; the token flow compares it between requests.
  virtual std::string stateText();
  // New events added so far; never wraps, so it changes with every one, also once the ring is
  // full and the count no longer does. The token flow compares it beside `stateText`.
  uint64_t additions() const { return additions_.load(std::memory_order_acquire); }
  // Changes with every addition and every change of `stateText`, read without the lock, so that
  // a caller that kept the text need not build it again while this is unchanged. Never wraps;
  // starts at 1, leaving 0 to callers that have read no list.
  uint64_t stateGeneration() const { return stateGeneration_.load(std::memory_order_acquire); }

  // Facts derived from the events, for the collectors and the situation reports. This list
  // derives none: it answers empty.
  virtual std::string hostText() { return {}; }
  // Short names in byte order joined by "|"; empty when none.
  virtual std::string frameworkNames() { return {}; }
  // Assigns every risk-code entry into `out`, overwriting.
  virtual void copyRiskCodes(StringMap&) {}
  // Sets every risk-code entry as a string member of the JSON object `out`, overwriting.
  virtual void copyRiskCodes(json::Value&) {}
  // A host phone-call event arrived less than five minutes ago.
  virtual bool callWithinFiveMinutes() const { return false; }
  virtual bool systemModified() const { return false; }

 protected:
  virtual void onEvent(uint32_t type, uint32_t code, const char* text);
  virtual RiskEvent* findEvent(uint32_t type, uint32_t code, const char* text);
  // Hands one event to the host; called without the list lock, on a copy of the record.
  virtual bool deliver(RiskEvent& record);

  // Joins the flush thread, if any. Every destructor that a flush could reach calls it first.
  void waitForFlush();
  // The i-th oldest held event; i < count_. Caller holds the lock.
  RiskEvent& heldEvent(uint32_t i);
  uint32_t heldCount() const { return count_; }
  // A subclass whose `stateText` adds to the count calls it on each change of that part, under
  // the write lock.
  void noteStateTextChange() { stateGeneration_.fetch_add(1, std::memory_order_release); }

  EventListener* owner_;
  RwLock lock_;

 private:
  // One offer to the host: a copy of the record (with its serial), and the slot it came from.
  struct PendingDelivery {
    RiskEvent event;
    uint32_t slot = 0;
    uint64_t ticket = 0;
    bool dropped = false;  // the event went out through an earlier offer
  };

  RiskEvent& takeSlot();
  // Records the event; the ticket of its offer, 0 when nothing is to be delivered.
  uint64_t recordEvent(uint32_t type, uint32_t code, const char* text);
  // Callers hold the list lock.
  uint64_t queueDeliveryLocked(const RiskEvent& record);
  void queueHeldLocked();
  // Delivers the queue here when no other thread does; else waits until `ticket` is done.
  void awaitDelivery(uint64_t ticket);
  bool claimDeliveringLocked();
  void deliverQueued();
  void finishDelivery(const PendingDelivery& offer, bool sent);
  bool startFlushThread();

  RiskEvent ring_[kCapacity];
  uint32_t count_ = 0;
  uint32_t next_ = 0;
  bool delivering_ = false;
  // Each record keeps its number as its serial. Written under the lock, read without it.
  std::atomic<uint64_t> additions_{0};
  std::atomic<uint64_t> stateGeneration_{1};

  // The delivery queue; taken inside the list lock, never the other way round.
  std::mutex deliveryMutex_;
  std::condition_variable deliveryDone_;
  std::deque<PendingDelivery> pending_;
  std::thread::id deliveringThread_;
  uint64_t lastTicket_ = 0;
  uint64_t doneTicket_ = 0;
  std::thread flushThread_;
};

}  // namespace risk

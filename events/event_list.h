#pragma once
// Risk events held by the SDK: merged, counted, turned into risk codes, delivered to the host.
// The list keeps the latest 100 distinct events in a ring; every walk goes oldest to newest.
#include <cstdint>
#include <string>
#include <thread>

#include "events/event_list_lock.h"
#include "events/risk_event.h"

namespace risk {

class RiskSdk;

class EventList {
 public:
  static constexpr uint32_t kCapacity = 100;

  explicit EventList(RiskSdk* owner);

  // Inserts or refreshes an event (the report queue's consumer). A null text is stored empty.
  void addEvent(uint32_t type, uint32_t code, const char* text);
  // Switches delivery on; the first call also delivers what is held, once, on its own thread.
  void enableDelivery();
  // Held events as a JSON array text; empty when there are none.
  std::string historyJson();

  // Virtual operations, in slot order.
 protected:
  virtual void onEvent(uint32_t type, uint32_t code, const char* text);
  virtual RiskEvent* findEvent(uint32_t type, uint32_t code, const char* text);
  virtual bool deliver(RiskEvent& record);

 public:
  // The decimal count of held events.
  virtual std::string stateText();
  // Waits for the flush thread: the list is never destroyed in the library, only in tests.
  virtual ~EventList();

  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

 protected:
  // Joins the flush thread, if any. Every destructor that a flush could reach calls it first.
  void waitForFlush();
  // The i-th oldest held event; i < count_. Caller holds the lock.
  RiskEvent& heldEvent(uint32_t i);
  uint32_t heldCount() const { return count_; }

  RiskSdk* owner_;
  EventListLock lock_;

 private:
  RiskEvent& takeSlot();
  void flushPending();
  bool startFlushThread();

  RiskEvent ring_[kCapacity];
  uint32_t count_ = 0;
  uint32_t next_ = 0;
  bool delivering_ = false;
  std::thread flushThread_;
};

}  // namespace risk

#include "events/android_event_list.h"

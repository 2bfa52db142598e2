#include "events/event_list.h"

// Placeholder until the event list lands: events are dropped.
namespace risk {

EventList::EventList(RiskSdk* owner) : owner_(owner) {}
EventList::~EventList() = default;
void EventList::addEvent(uint32_t, uint32_t, const char*) {}
void EventList::enableDelivery() {}
std::string EventList::stateText() { return "0"; }
std::string EventList::historyJson() { return {}; }

}  // namespace risk

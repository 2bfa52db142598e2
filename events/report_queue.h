#pragma once
// The one way to report a risk event, from any thread, before or after the SDK exists.
#include <cstdint>

namespace risk {

class EventList;

void reportEvent(uint32_t type, uint32_t code, const char* text);
void reportEventf(uint32_t type, uint32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Points the queue's consumer at the event list (the SDK's initialisation).
void setEventConsumer(EventList* events);
// Creates the process-wide queue and starts its dispatch thread; later calls do nothing.
void startReportQueue();

}  // namespace risk

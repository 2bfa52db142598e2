#include "events/report_queue.h"

// Placeholder until the report queue lands: events are dropped.
namespace risk {

void reportEvent(uint32_t, uint32_t, const char*) {}
void reportEventf(uint32_t, uint32_t, const char*, ...) {}
void setEventConsumer(EventList*) {}
void startReportQueue() {}

}  // namespace risk

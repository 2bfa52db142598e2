// Step 2a: the debugging bridge switching to root after the first pass. The thread sleeps in the
// platform's property wait and wakes only when a property changes.

#include <chrono>
#include <string>
#include <thread>

#include "checks/root_checks.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "platform/properties.h"
#include "platform/system_properties.h"

namespace risk {
namespace {

// Where the platform has no property wait (before Android 8.0) the setting is read this often.
constexpr std::chrono::seconds kReadPeriodWithoutWait(5);

void keepSerial(void* cookie, const char*, const char*, uint32_t serial) { *static_cast<uint32_t*>(cookie) = serial; }

// The serial that changes with the property; while it does not exist, the whole area's.
uint32_t serialOf(const platform::PropertyInfo* info) {
  uint32_t serial = 0;
  if (info != nullptr) {
    platform::readPropertyCallback(info, &keepSerial, &serial);
    return serial;
  }
  const timespec now{0, 0};
  platform::waitProperty(nullptr, 0, &serial, &now);  // gives the area's serial unless it is 0
  return serial;
}

}  // namespace

void runRootWatcher() {
  for (;;) {
    // The serial is taken before the value, so a change in between ends the next wait at once.
    const uint32_t areaSerial = serialOf(nullptr);
    const platform::PropertyInfo* info = platform::findProperty(kAdbRootProperty);
    const uint32_t serial = info != nullptr ? serialOf(info) : areaSerial;
    std::string value;
    if (info != nullptr && platform::readPropertyValue(kAdbRootProperty, value)) {
      if (const uint32_t code = rootPropertyCode(kAdbRootProperty, value)) {
        reportEventf(EVENT_ROOT, code, "%s=%s", kAdbRootProperty, value.c_str());
        return;
      }
    }
    if (!platform::waitProperty(info, serial, nullptr, nullptr)) std::this_thread::sleep_for(kReadPeriodWithoutWait);
  }
}

}  // namespace risk

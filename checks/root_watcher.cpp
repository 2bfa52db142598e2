// Step 2a: the debugging bridge switching to root after the first pass. Only a debuggable build
// ("ro.debuggable" 1) lets the bridge run as root, so elsewhere no watcher runs. While the
// setting does not exist the watcher looks for it with growing pauses (a wait on the whole
// property area would wake it with every property change of the system); once it exists, the
// thread sleeps in the platform's property wait on that setting alone.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "checks/check_coverage.h"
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

uint32_t serialOf(const platform::PropertyInfo* info) {
  uint32_t serial = 0;
  platform::readPropertyCallback(info, &keepSerial, &serial);
  return serial;
}

// The setting, once it exists; the pauses double from the first to the longest.
const platform::PropertyInfo* awaitAdbRootProperty() {
  auto pause = kRootWatchFirstPause;
  for (;;) {
    if (const platform::PropertyInfo* info = platform::findProperty(kAdbRootProperty)) return info;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kRootWatchLongestPause);
  }
}

}  // namespace

bool rootWatcherNeeded() {
  std::string debuggable;
  if (platform::readPropertyValue(kDebuggableProperty, debuggable) && debuggable == "1") return true;
  recordCoverage(kRootWatcherCoverage, Coverage::Unsupported, 0, "ro.debuggable is not 1: the bridge cannot be root");
  return false;
}

void runRootWatcher() {
  recordCoverage(kRootWatcherCoverage, Coverage::Ran);
  const platform::PropertyInfo* info = awaitAdbRootProperty();
  for (;;) {
    // The serial is taken before the value, so a change in between ends the next wait at once.
    const uint32_t serial = serialOf(info);
    std::string value;
    if (platform::readPropertyValue(kAdbRootProperty, value)) {
      if (const uint32_t code = rootPropertyCode(kAdbRootProperty, value)) {
        reportEventf(EVENT_ROOT, code, "%s=%s", kAdbRootProperty, value.c_str());
        return;
      }
    }
    if (!platform::waitProperty(info, serial, nullptr, nullptr)) std::this_thread::sleep_for(kReadPeriodWithoutWait);
  }
}

}  // namespace risk

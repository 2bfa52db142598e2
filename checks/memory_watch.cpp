#include <sys/stat.h>

#include <cstdio>

#include "checks/check_coverage.h"
#include "checks/check_steps.h"
#include "checks/code_names.h"
#include "checks/memory_file_watch.h"
#include "checks/memory_watch.h"
#include "checks/unpacking_tools.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hostapi/host_attachment.h"
#include "hostapi/host_bridge.h"
#include "hostapi/runtime_context.h"
#include "platform/syscall.h"

namespace risk {
namespace {

constexpr uint32_t codeBit(uint32_t code) { return 1u << code; }
constexpr char kUnpackingClassesCoverage[] = "memory.unpacking_classes";

const char* toolName(uint32_t code) {
  const char* name = frameworkShortName(EVENT_DUMP, code);
  return name != nullptr ? name : "unpacking tool";
}

}  // namespace

void findUnpackingTools() {
  const UnpackingTraces traces = unpackingTraces();
  const char* dataDirectory = runtimeContext().dataDirectory.c_str();
  const HostAttachment attachment;
  recordCoverage(kUnpackingClassesCoverage, attachment ? Coverage::Ran : Coverage::Unsupported, 0,
                 attachment ? "" : "no Java environment: the runtime's classes are not asked");
  uint32_t reported = 0;
  char found[512];
  for (size_t i = 0; i < traces.count; ++i) {
    const UnpackingTrace& trace = traces.entries[i];
    if ((reported & codeBit(trace.code)) != 0) continue;
    if (trace.kind == UnpackingTrace::Kind::DataEntry) {
      struct stat status {};
      std::snprintf(found, sizeof found, "%s/%s", dataDirectory, trace.text);
      if (*dataDirectory == '\0' || sys::lstat(found, &status) != 0) continue;
    } else {
      if (hostBridge().classPresent(trace.text) != HostAnswer::Yes) continue;
      std::snprintf(found, sizeof found, "class %s", trace.text);
    }
    reported |= codeBit(trace.code);
    reportEventf(EVENT_DUMP, trace.code, "%s: %s", toolName(trace.code), found);
  }
}

void runMemoryWatch() {
  findUnpackingTools();
  watchMemoryFiles();
}

}  // namespace risk

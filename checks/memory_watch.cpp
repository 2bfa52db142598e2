#include <sys/stat.h>

#include <string>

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

const char* toolName(uint32_t code) {
  const char* name = frameworkShortName(EVENT_DUMP, code);
  return name != nullptr ? name : "unpacking tool";
}

bool dataEntryExists(const std::string& path) {
  struct stat status {};
  return sys::lstat(path.c_str(), &status) == 0;
}

}  // namespace

void findUnpackingTools() {
  const UnpackingTraces traces = unpackingTraces();
  const std::string& dataDirectory = runtimeContext().dataDirectory;
  uint32_t reported = 0;
  for (size_t i = 0; i < traces.count; ++i) {
    const UnpackingTrace& trace = traces.entries[i];
    if (trace.kind != UnpackingTrace::Kind::DataEntry || dataDirectory.empty() || (reported & codeBit(trace.code))) continue;
    const std::string path = dataDirectory + "/" + trace.text;
    if (!dataEntryExists(path)) continue;
    reported |= codeBit(trace.code);
    reportEventf(EVENT_DUMP, trace.code, "%s: %s", toolName(trace.code), path.c_str());
  }
  HostAttachment attachment;
  for (size_t i = 0; i < traces.count; ++i) {
    const UnpackingTrace& trace = traces.entries[i];
    if (trace.kind != UnpackingTrace::Kind::JavaClass || (reported & codeBit(trace.code))) continue;
    if (hostBridge().classPresent(trace.text) != HostAnswer::Yes) continue;
    reported |= codeBit(trace.code);
    reportEventf(EVENT_DUMP, trace.code, "%s: class %s", toolName(trace.code), trace.text);
  }
}

void runMemoryWatch() {
  findUnpackingTools();
  watchMemoryFiles();
}

}  // namespace risk

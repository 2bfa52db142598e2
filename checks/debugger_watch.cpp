#include "checks/debugger_watch.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "checks/check_steps.h"
#include "checks/check_time.h"
#include "checks/debugging_tools.h"
#include "checks/injection_rounds.h"
#include "checks/proc_entries.h"
#include "checks/tracing_probe.h"
#include "common/unique_fd.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hostapi/host_bridge.h"
#include "platform/syscall.h"

namespace risk {
namespace {

// Findings, one bit each: the flag, the Java debugger, then per tool its process and its port.
constexpr uint32_t kDebuggableFlag = 1u << 0;
constexpr uint32_t kJavaDebugger = 1u << 1;
constexpr uint32_t processFinding(size_t tool) { return 1u << (8 + tool); }
constexpr uint32_t portFinding(size_t tool) { return 1u << (16 + tool); }

constexpr uint32_t kCodeTracer = 1;
constexpr uint32_t kCodeDebuggingPort = 12;
constexpr uint32_t kCodeDebuggable = 16;
constexpr uint32_t kCodeTracingAbnormal = 17;

// Bounds the read of a huge socket table; a device has far fewer sockets than this holds.
constexpr size_t kMaxTableBytes = 1 << 20;
constexpr unsigned kTcpListen = 0x0A;
constexpr char kHexDigits[] = "0123456789ABCDEFabcdef";

size_t toolIndex(const DebuggingTool* tool) { return static_cast<size_t>(tool - debuggingTools().entries); }

// Calls `visit` with every line of the file (ended with a zero byte instead of its newline), up
// to `limit` bytes; a line longer than the buffer is passed over.
template <typename Visit>
void forEachLine(const char* path, size_t limit, Visit visit) {
  UniqueFd fd(sys::open(path, O_RDONLY | O_CLOEXEC), &sys::close);
  if (!fd) return;
  char buffer[4096 + 1];
  size_t held = 0;
  size_t total = 0;
  bool skipping = false;
  while (total < limit) {
    const ssize_t count = sys::read(fd.get(), buffer + held, sizeof buffer - 1 - held);
    if (count <= 0) break;
    total += static_cast<size_t>(count);
    held += static_cast<size_t>(count);
    size_t start = 0;
    while (char* end = static_cast<char*>(std::memchr(buffer + start, '\n', held - start))) {
      *end = '\0';
      if (!skipping) visit(buffer + start);
      skipping = false;
      start = static_cast<size_t>(end - buffer) + 1;
    }
    skipping = skipping || (start == 0 && held == sizeof buffer - 1);
    held = skipping ? 0 : held - start;
    std::memmove(buffer, buffer + start, held);
  }
  buffer[held] = '\0';
  if (held > 0 && !skipping) visit(buffer);
}

}  // namespace

long tracerPidOf(const char* status) {
  constexpr char kField[] = "TracerPid:";
  const char* field = std::strncmp(status, kField, sizeof kField - 1) == 0 ? status : std::strstr(status, "\nTracerPid:");
  if (field == nullptr) return 0;
  return std::strtol(std::strchr(field, ':') + 1, nullptr, 10);
}

// "   0: 0100007F:69A2 00000000:0000 0A ...": slot, local address and port, remote, state.
bool listeningPortOf(const char* line, unsigned& port) {
  char local[72];
  unsigned state = 0;
  if (std::sscanf(line, " %*u: %71s %*s %x", local, &state) != 2 || state != kTcpListen) return false;
  const char* colon = std::strchr(local, ':');
  if (colon == nullptr) return false;
  const size_t addressLength = static_cast<size_t>(colon - local);
  if ((addressLength != 8 && addressLength != 32) || std::strspn(local, kHexDigits) != addressLength) return false;
  if (std::strlen(colon + 1) != 4 || std::strspn(colon + 1, kHexDigits) != 4) return false;
  port = static_cast<unsigned>(std::strtoul(colon + 1, nullptr, 16));
  return true;
}

bool DebuggerWatch::firstTime(uint32_t finding) {
  if ((reported_ & finding) != 0) return false;
  reported_ |= finding;
  return true;
}

void DebuggerWatch::checkAtStart() {
  const TracingProbeResult probe = probeTracingFacility();
  if (probe.verdict == TracingVerdict::Abnormal) {
    reportEventf(EVENT_DEBUG, kCodeTracingAbnormal, "process tracing behaves abnormally: %s", probe.finding);
  }
  int32_t flags = 0;
  if (hostBridge().applicationFlags(flags) && (flags & kFlagDebuggable) != 0 && firstTime(kDebuggableFlag)) {
    reportEventf(EVENT_DEBUG, kCodeDebuggable, "the application is debuggable (flags 0x%x)", static_cast<unsigned>(flags));
  }
}

void DebuggerWatch::scanServerProcesses() {
  NumericEntries processes("/proc");
  char path[40];
  char name[32];
  for (long pid = processes.next(); pid >= 0; pid = processes.next()) {
    std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
    size_t length = readFileHead(path, name, sizeof name);
    while (length > 0 && (name[length - 1] == '\n' || name[length - 1] == '\0')) --length;
    const DebuggingTool* tool = toolOfProcessName(std::string_view(name, length));
    if (tool != nullptr && firstTime(processFinding(toolIndex(tool)))) {
      reportEventf(EVENT_DEBUG, tool->code, "%s: server process %ld named %.*s", tool->shortName, pid,
                   static_cast<int>(length), name);
    }
  }
}

void DebuggerWatch::checkJavaDebugger() {
  if ((reported_ & kJavaDebugger) != 0) return;
  if (hostBridge().javaDebuggerConnected() == HostAnswer::Yes && firstTime(kJavaDebugger)) {
    reportEvent(EVENT_DEBUG, kCodeDebuggable, "a Java debugger is connected");
  }
}

void DebuggerWatch::scanListeningPorts() {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    forEachLine(table, kMaxTableBytes, [this](const char* line) {
      unsigned port = 0;
      const DebuggingTool* tool = listeningPortOf(line, port) ? toolOfPort(port) : nullptr;
      if (tool != nullptr && firstTime(portFinding(toolIndex(tool)))) {
        reportEventf(EVENT_DEBUG, kCodeDebuggingPort, "%s: port %u listening", tool->shortName, port);
      }
    });
  }
}

bool DebuggerWatch::findTracer() {
  NumericEntries threads("/proc/self/task");
  char path[48];
  char status[512];
  for (long tid = threads.next(); tid >= 0; tid = threads.next()) {
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/status", tid);
    status[readFileHead(path, status, sizeof status - 1)] = '\0';
    const long tracer = tracerPidOf(status);
    if (tracer > 0) {
      reportEventf(EVENT_DEBUG, kCodeTracer, "thread %ld traced by process %ld", tid, tracer);
      return true;
    }
  }
  return false;
}

bool DebuggerWatch::runRound() {
  scanServerProcesses();
  checkJavaDebugger();
  if (rounds_++ % kRoundsPerPortScan == 0) scanListeningPorts();
  watchInjectedCode();
  if (!findTracer()) return false;
  watchInjectedCode();  // the tracer may have injected since
  return true;
}

void runDebuggerWatch() {
  DebuggerWatch watch;
  watch.checkAtStart();
  while (!watch.runRound()) pauseMs(std::chrono::milliseconds(kDebuggerRoundPeriod).count());
}

}  // namespace risk

#include "checks/debugger_watch.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "checks/check_steps.h"
#include "checks/debugging_tools.h"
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

size_t toolIndex(const DebuggingTool* tool) { return static_cast<size_t>(tool - debuggingTools().entries); }

std::string_view skipBlanks(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The first blank-separated field of `text`, which moves past it.
std::string_view takeField(std::string_view& text) {
  text = skipBlanks(text);
  const size_t end = std::min(text.find_first_of(" \t"), text.size());
  const std::string_view field = text.substr(0, end);
  text.remove_prefix(end);
  return field;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool allHex(std::string_view digits) {
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(c) >= 0; });
}

// Calls `visit` with every line of the file (without its newline), up to `limit` bytes; a line
// longer than the buffer is passed over.
template <typename Visit>
void forEachLine(const char* path, size_t limit, Visit visit) {
  UniqueFd fd(sys::open(path, O_RDONLY | O_CLOEXEC), &sys::close);
  if (!fd) return;
  char buffer[4096];
  size_t held = 0;
  size_t total = 0;
  bool skipping = false;
  while (total < limit) {
    const ssize_t count = sys::read(fd.get(), buffer + held, sizeof buffer - held);
    if (count <= 0) break;
    total += static_cast<size_t>(count);
    held += static_cast<size_t>(count);
    size_t start = 0;
    while (const void* found = std::memchr(buffer + start, '\n', held - start)) {
      const size_t end = static_cast<size_t>(static_cast<const char*>(found) - buffer);
      if (!skipping) visit(std::string_view(buffer + start, end - start));
      skipping = false;
      start = end + 1;
    }
    if (start == 0 && held == sizeof buffer) {
      skipping = true;
      held = 0;
    } else {
      std::memmove(buffer, buffer + start, held - start);
      held -= start;
    }
  }
  if (held > 0 && !skipping) visit(std::string_view(buffer, held));
}

}  // namespace

long tracerPidOf(std::string_view status) {
  constexpr std::string_view kField = "TracerPid:";
  size_t at = status.find(kField);
  while (at != std::string_view::npos && at != 0 && status[at - 1] != '\n') at = status.find(kField, at + 1);
  if (at == std::string_view::npos) return 0;
  std::string_view digits = skipBlanks(status.substr(at + kField.size()));
  long pid = 0;
  for (size_t i = 0; i < digits.size() && digits[i] >= '0' && digits[i] <= '9' && pid < 100000000; ++i) {
    pid = pid * 10 + (digits[i] - '0');
  }
  return pid;
}

bool listeningPortOf(std::string_view line, unsigned& port) {
  constexpr std::string_view kListening = "0A";
  const std::string_view slot = takeField(line);
  const std::string_view local = takeField(line);
  takeField(line);  // the remote address
  const std::string_view state = takeField(line);
  if (slot.size() < 2 || slot.back() != ':' || state != kListening) return false;
  const size_t colon = local.find(':');
  if (colon == std::string_view::npos || (colon != 8 && colon != 32) || !allHex(local.substr(0, colon))) return false;
  const std::string_view portDigits = local.substr(colon + 1);
  if (portDigits.size() != 4 || !allHex(portDigits)) return false;
  port = 0;
  for (const char c : portDigits) port = port * 16 + static_cast<unsigned>(hexDigit(c));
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
    forEachLine(table, kMaxTableBytes, [this](std::string_view line) {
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
    const long tracer = tracerPidOf(std::string_view(status, readFileHead(path, status, sizeof status)));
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
  scanListeningPorts();
  return findTracer();
}

void runDebuggerWatch() {
  DebuggerWatch watch;
  watch.checkAtStart();
  while (!watch.runRound()) std::this_thread::sleep_for(kDebuggerRoundPeriod);
}

}  // namespace risk

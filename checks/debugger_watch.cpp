#include "checks/debugger_watch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "checks/check_coverage.h"
#include "checks/check_steps.h"
#include "checks/check_time.h"
#include "checks/debugging_tools.h"
#include "checks/injection_rounds.h"
#include "checks/proc_entries.h"
#include "checks/tracing_probe.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hostapi/host_attachment.h"
#include "hostapi/host_bridge.h"
#include "platform/log.h"

namespace risk {
namespace {

// Findings, one bit each: the flag, the Java debugger, then per tool its process and its port.
constexpr uint32_t kDebuggableFlag = 1u << 0;
constexpr uint32_t kJavaDebugger = 1u << 1;
// The tool's row index picks the bit: row 1 gets bit 9 for its process and bit 17 for its port.
// There is room for eight tools before process bits run into port bits.
constexpr uint32_t processFinding(size_t tool) { return 1u << (8 + tool); }
constexpr uint32_t portFinding(size_t tool) { return 1u << (16 + tool); }

constexpr uint32_t kCodeTracer = 1;
constexpr uint32_t kCodeDebuggingPort = 12;
constexpr uint32_t kCodeDebuggable = 16;
constexpr uint32_t kCodeTracingAbnormal = 17;

// The pointer must come from the table itself, as the lookups return it; a copy of an entry would
// give a meaningless index.
size_t toolIndex(const DebuggingTool* tool) { return static_cast<size_t>(tool - debuggingTools().entries); }

const char* sourceName(platform::PortSource source) {
  switch (source) {
    case platform::PortSource::Diag: return "the socket-diagnosis netlink";
    case platform::PortSource::Tables: return "/proc/net/tcp and tcp6";
    case platform::PortSource::Connect: return "connecting to the tools' ports on loopback";
  }
  return "?";
}

// A connect that the system refused, rather than one that found nothing listening.
bool refusedConnect(int error) { return error == EACCES || error == EPERM || error == EAFNOSUPPORT; }

}  // namespace

long tracerPidOf(const char* status) {
  constexpr char kField[] = "TracerPid:";
  // The field must start the text or follow a newline, so the same word inside another field's
  // value does not match.
  const char* field = std::strncmp(status, kField, sizeof kField - 1) == 0 ? status : std::strstr(status, "\nTracerPid:");
  if (field == nullptr) return 0;
  return std::strtol(std::strchr(field, ':') + 1, nullptr, 10);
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
  if (probe.verdict == TracingVerdict::Unavailable) {
    recordCoverage(kTracingProbeCoverage, Coverage::Refused, 0, "process tracing refused here");
  } else {
    recordCoverage(kTracingProbeCoverage, Coverage::Ran);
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
    const size_t length = readCommName(path, name, sizeof name);
    const DebuggingTool* tool = toolOfProcessName(std::string_view(name, length));
    if (tool != nullptr && firstTime(processFinding(toolIndex(tool)))) {
      reportEventf(EVENT_DEBUG, tool->code, "%s: server process %ld named %.*s", tool->shortName, pid,
                   static_cast<int>(length), name);
    }
  }
}

void DebuggerWatch::checkJavaDebugger() {
  if ((reported_ & kJavaDebugger) != 0) return;
  const HostAnswer answer = hostBridge().javaDebuggerConnected();
  if (!javaDebuggerAsked_) {
    javaDebuggerAsked_ = true;
    recordCoverage(kJavaDebuggerCoverage, answer == HostAnswer::Unknown ? Coverage::Unsupported : Coverage::Ran, 0,
                   answer == HostAnswer::Unknown ? "the host gives no answer" : "");
  }
  if (answer == HostAnswer::Yes && firstTime(kJavaDebugger)) {
    reportEvent(EVENT_DEBUG, kCodeDebuggable, "a Java debugger is connected");
  }
}

// Walks down the sources until one answers; false once both listings are refused.
bool DebuggerWatch::listListeners(std::vector<unsigned>& ports) {
  while (portSource_ != platform::PortSource::Connect) {
    const int error = platform::listeningPorts(portSource_, ports);
    if (error == 0) return true;
    ports.clear();
    refusals_[static_cast<size_t>(portSource_)] = error;
    portSource_ = portSource_ == platform::PortSource::Diag ? platform::PortSource::Tables : platform::PortSource::Connect;
  }
  return false;
}

// Logs the source in use and the refusals that led to it, once, and records the coverage.
void DebuggerWatch::noteSource() {
  if (sourceNoted_) return;
  sourceNoted_ = true;
  const int diagRefusal = refusals_[static_cast<size_t>(platform::PortSource::Diag)];
  const int tablesRefusal = refusals_[static_cast<size_t>(platform::PortSource::Tables)];
  std::string refused;
  if (diagRefusal != 0) refused += std::string("; netlink refused: ") + std::strerror(diagRefusal);
  if (tablesRefusal != 0) refused += std::string("; tables refused: ") + std::strerror(tablesRefusal);
  LOGW("debugger watch: tool ports through %s%s", sourceName(portSource_), refused.c_str());
  recordCoverage(kToolPortsCoverage, Coverage::Ran, 0, sourceName(portSource_));
}

// Without a connect no listener can be verified: the ports are not watched from then on. Said
// once, instead of the source.
void DebuggerWatch::noteConnectRefused(int error) {
  refusals_[static_cast<size_t>(platform::PortSource::Connect)] = error;
  const bool listed = portSource_ != platform::PortSource::Connect;
  LOGW("debugger watch: tool ports not watched: loopback connect refused: %s%s%s", std::strerror(error),
       listed ? "; listeners through " : ", as the listings are", listed ? sourceName(portSource_) : "");
  recordCoverage(kToolPortsCoverage, Coverage::Refused, error, listed ? "loopback connect" : "listings and loopback connect");
  sourceNoted_ = true;
}

// Connects to the tool's port and reports a listener that answers as the tool does.
void DebuggerWatch::askListener(size_t index) {
  const DebuggingTool& tool = debuggingTools().entries[index];
  std::string answer;
  const int error = platform::exchangeOnLoopback(tool.port, tool.probe, answerBytes(tool), kToolAnswerLimitMs, answer);
  if (refusedConnect(error)) {
    noteConnectRefused(error);
    return;
  }
  if (error != 0) {  // nothing listens (any more)
    silentTools_ &= ~(1u << index);
    return;
  }
  if (!answersAsTool(tool, answer)) {
    silentTools_ |= 1u << index;
    return;
  }
  if (firstTime(portFinding(index))) {
    reportEventf(EVENT_DEBUG, kCodeDebuggingPort, "%s: port %u listening, answers as the tool (%s)", tool.shortName,
                 static_cast<unsigned>(tool.port), tool.answerMeaning);
  }
}

void DebuggerWatch::scanToolPorts(bool fullScan) {
  if (refusals_[static_cast<size_t>(platform::PortSource::Connect)] != 0) return;  // nothing can be verified
  std::vector<unsigned> ports;
  const bool listed = listListeners(ports);
  if (!listed && !fullScan) return;  // connecting to every tool's port is for full scans
  const DebuggingTools tools = debuggingTools();
  for (size_t index = 0; index < tools.count; ++index) {
    const DebuggingTool& tool = tools.entries[index];
    if (tool.port == 0 || (reported_ & portFinding(index)) != 0) continue;
    const bool listening = !listed || std::find(ports.begin(), ports.end(), tool.port) != ports.end();
    if (listed && !listening) silentTools_ &= ~(1u << index);  // a later listener is asked afresh
    if (!listening || ((silentTools_ & (1u << index)) != 0 && !fullScan)) continue;
    askListener(index);
    if (refusals_[static_cast<size_t>(platform::PortSource::Connect)] != 0) return;
  }
  noteSource();
}

// Tracing is attached thread by thread, so the status of the main thread alone would miss a tracer
// on another one. This finding needs no bit in reported_, since returning true ends the watch.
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
  const bool fullScan = rounds_ % kRoundsPerPortScan == 0;
  if (fullScan || portSource_ == platform::PortSource::Diag) scanToolPorts(fullScan);
  ++rounds_;
  watchInjectedCode();
  if (!findTracer()) return false;
  watchInjectedCode();  // the tracer may have injected since
  return true;
}

void runDebuggerWatch() {
  // Attached once for the watch's life (ART aborts a thread that ends attached: the scope
  // detaches first).
  const HostAttachment attachment;
  DebuggerWatch watch;
  watch.checkAtStart();
  while (!watch.runRound()) pauseMs(std::chrono::milliseconds(kDebuggerRoundPeriod).count());
}

}  // namespace risk

#pragma once
// The debugger watch: once at its start the process-tracing probe and the application's
// debuggable flag; then cheap periodic rounds over the tools' server processes, a connected Java
// debugger, the tools' ports and a tracer on any thread of this process. Each finding is reported
// once; a tracer ends the watch. The thread stays attached to the host (as a daemon) for the
// watch's life and detaches before it ends.
//
// Ports: the listeners come from the first source the system allows, in the order of
// platform/listening_ports.h (a refusal is remembered and never asked again; the source in use
// is logged once); where both listings are refused, the tools' ports are connected to directly.
// A listener on a tool's port counts only when it answers the tool's probe as the tool does.
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/listening_ports.h"

namespace risk {

constexpr auto kDebuggerRoundPeriod = std::chrono::seconds(3);
// The socket tables are read, the tools' ports connected to and a listener that did not answer
// as its tool asked again every this many rounds, the first round included: the kernel walks its
// whole connection table to list them, which costs more than the rest of a round. The listener
// query costs little and runs every round.
constexpr unsigned kRoundsPerPortScan = 5;
// How long a listener has to accept and answer.
constexpr int kToolAnswerLimitMs = 500;
// Names in the coverage record.
constexpr char kToolPortsCoverage[] = "debugger.tool_ports";
constexpr char kTracingProbeCoverage[] = "debugger.tracing_probe";
constexpr char kJavaDebuggerCoverage[] = "debugger.java_debugger";

// ApplicationInfo.FLAG_DEBUGGABLE.
constexpr int32_t kFlagDebuggable = 2;

// The TracerPid of a /proc status text; 0 when there is none or it cannot be read.
long tracerPidOf(const char* status);

class DebuggerWatch {
 public:
  // The probe and the flag, once.
  void checkAtStart();
  // One round; true once a tracer has been reported, which ends the watch.
  bool runRound();

  // One part of a round each, for measuring. `fullScan` asks what is asked only every
  // kRoundsPerPortScan rounds.
  void scanServerProcesses();
  void checkJavaDebugger();
  void scanToolPorts(bool fullScan);
  bool findTracer();

  // The source of the listeners in use (Connect once both listings were refused).
  platform::PortSource portSource() const { return portSource_; }

 private:
  bool firstTime(uint32_t finding);
  bool listListeners(std::vector<unsigned>& ports);
  void askListener(size_t tool);
  void noteSource();
  void noteConnectRefused(int error);

  uint32_t reported_ = 0;  // one bit per finding
  unsigned rounds_ = 0;
  platform::PortSource portSource_ = platform::PortSource::Diag;
  int refusals_[3] = {0, 0, 0};  // per source, the errno of its refusal
  bool sourceNoted_ = false;
  bool javaDebuggerAsked_ = false;
  uint32_t silentTools_ = 0;  // a listener on the tool's port did not answer as the tool
};

}  // namespace risk

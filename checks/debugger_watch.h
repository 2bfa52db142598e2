#pragma once
// The debugger watch: once at its start the process-tracing probe and the application's
// debuggable flag; then cheap periodic rounds over the tools' server processes, a connected Java
// debugger, the tools' listening ports (every few rounds) and a tracer on any thread of this
// process. Each finding is reported once; a tracer ends the watch.
#include <chrono>
#include <cstdint>

namespace risk {

constexpr auto kDebuggerRoundPeriod = std::chrono::seconds(3);
// The socket tables are read every this many rounds, the first round included: the kernel walks
// its whole connection table to list them, which costs more than the rest of a round.
constexpr unsigned kRoundsPerPortScan = 5;

// ApplicationInfo.FLAG_DEBUGGABLE.
constexpr int32_t kFlagDebuggable = 2;

// The TracerPid of a /proc status text; 0 when there is none or it cannot be read.
long tracerPidOf(const char* status);
// The local port of a listening socket's line of /proc/net/tcp or tcp6; false for any other
// line.
bool listeningPortOf(const char* line, unsigned& port);

class DebuggerWatch {
 public:
  // The probe and the flag, once.
  void checkAtStart();
  // One round; true once a tracer has been reported, which ends the watch.
  bool runRound();

  // One part of a round each, for measuring.
  void scanServerProcesses();
  void checkJavaDebugger();
  void scanListeningPorts();
  bool findTracer();

 private:
  bool firstTime(uint32_t finding);

  uint32_t reported_ = 0;  // one bit per finding
  unsigned rounds_ = 0;
};

}  // namespace risk

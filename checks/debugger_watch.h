#pragma once
// The debugger watch: once at its start the process-tracing probe and the application's
// debuggable flag; then cheap periodic rounds over the tools' server processes, a connected Java
// debugger, the tools' listening ports and a tracer on any thread of this process. Each finding
// is reported once; a tracer ends the watch.
#include <chrono>
#include <cstdint>
#include <string_view>

namespace risk {

constexpr auto kDebuggerRoundPeriod = std::chrono::seconds(3);

// ApplicationInfo.FLAG_DEBUGGABLE.
constexpr int32_t kFlagDebuggable = 2;

// The TracerPid of a /proc status text; 0 when there is none or it cannot be read.
long tracerPidOf(std::string_view status);
// The local port of a listening socket's line of /proc/net/tcp or tcp6; false for any other
// line.
bool listeningPortOf(std::string_view line, unsigned& port);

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
};

}  // namespace risk

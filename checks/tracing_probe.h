#pragma once
// The process-tracing probe: a child of this process asks to be traced, twice, and stops
// itself; a sound kernel refuses the second request, stops the child before its parent, and
// lets the parent read the child's memory. A facility that answers otherwise has been replaced
// or tampered with.
namespace risk {

enum class TracingVerdict {
  Normal,       // the facility behaves as the kernel's does
  Unavailable,  // tracing is refused here (sandbox, policy) or the probe could not run
  Abnormal,     // it answers as no sound kernel does
};

struct TracingProbeResult {
  TracingVerdict verdict;
  const char* finding;  // what was abnormal; null otherwise
};

// What the parent saw of the child.
struct TracingObservation {
  enum class Child { ExitedWithCode, Stopped, Vanished, TimedOut } child;
  int exitCode;        // ExitedWithCode
  bool peekSucceeded;  // Stopped: the parent could read the child's memory as its tracer
  bool peekMatched;    // ... and read what the child holds
};

// The child's exit codes.
constexpr int kTraceRefused = 20;          // the first request failed
constexpr int kTraceGrantedTwice = 21;     // the second request succeeded too
constexpr int kTraceStopIgnored = 22;      // the child ran on after stopping itself

TracingProbeResult judgeTracingProbe(const TracingObservation& observation);

// Runs the probe (a few milliseconds; the child is killed after at most two seconds).
TracingProbeResult probeTracingFacility();

}  // namespace risk

// What the watches cost: the CPU time of one debugger-watch round and of its parts, of the
// process-tracing probe made once at its start, and the share of one core that the watches
// (debugger, identity socket, memory and its second thread) take together over a minute, as the
// start sequence runs them. The host answers nothing here: on a device, the Java-debugger
// question adds one attachment and one call per round.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "checks/check_steps.h"
#include "checks/check_threads.h"
#include "checks/debugger_watch.h"
#include "checks/tracing_probe.h"
#include "hostapi/runtime_context.h"

namespace risk {
namespace {

// On average over its cycle: the socket tables are read in one round of kRoundsPerPortScan.
void BM_DebuggerRound(benchmark::State& state) {
  DebuggerWatch watch;
  for (auto _ : state) benchmark::DoNotOptimize(watch.runRound());
}
BENCHMARK(BM_DebuggerRound)->Unit(benchmark::kMicrosecond);


void BM_ServerProcessScan(benchmark::State& state) {
  DebuggerWatch watch;
  for (auto _ : state) watch.scanServerProcesses();
}
BENCHMARK(BM_ServerProcessScan)->Unit(benchmark::kMicrosecond);

void BM_ListeningPortScan(benchmark::State& state) {
  DebuggerWatch watch;
  for (auto _ : state) watch.scanListeningPorts();
}
BENCHMARK(BM_ListeningPortScan)->Unit(benchmark::kMicrosecond);

void BM_TracerScan(benchmark::State& state) {
  DebuggerWatch watch;
  for (auto _ : state) benchmark::DoNotOptimize(watch.findTracer());
}
BENCHMARK(BM_TracerScan)->Unit(benchmark::kMicrosecond);

// Wall time: most of it is the child's start and stop, spent by the kernel.
void BM_TracingProbe(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(probeTracingFacility());
}
BENCHMARK(BM_TracingProbe)->Unit(benchmark::kMillisecond)->UseRealTime();

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A minute, or the whole seconds of RISK_BENCH_WATCH_SECONDS (a smoke run that only proves the
// benchmark still runs takes 1).
std::chrono::seconds watchedSpan() {
  const char* text = std::getenv("RISK_BENCH_WATCH_SECONDS");
  const long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return std::chrono::seconds(seconds > 0 ? seconds : 60);
}

// The whole process's CPU time while the benchmark's own thread sleeps: the watches' alone.
void BM_WatchesOverAMinute(benchmark::State& state) {
  recordRuntimeContext({"com.qv.risk.bench.watches", "", ""});
  for (auto _ : state) {
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    startCheckThread(&runIdentityChecks, CheckThreadKind::OnePass);
    startCheckThread(&runDebuggerWatch, CheckThreadKind::Watch);
    startCheckThread(&runMemoryWatch, CheckThreadKind::Watch);
    std::this_thread::sleep_for(watchedSpan());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpuBefore;
    state.SetIterationTime(wall);
    state.counters["cpu_ms"] = cpu * 1e3;
    state.counters["core_share_percent"] = cpu / wall * 100;
  }
}
// Once per process: the watches it starts run on.
BENCHMARK(BM_WatchesOverAMinute)->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace risk

BENCHMARK_MAIN();

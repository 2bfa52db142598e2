// What the watches cost: the CPU time of one debugger-watch round and of its parts, of the
// process-tracing probe made once at its start, and the share of one core that the watches
// (debugger, identity socket, memory and its second thread) take together over a minute, as the
// start sequence runs them. The host answers nothing here: on a device, the Java-debugger
// question adds one attachment and one call per round.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "checks/check_steps.h"
#include "checks/check_threads.h"
#include "checks/code_census.h"
#include "checks/debugger_watch.h"
#include "checks/injection_rounds.h"
#include "checks/mapping_list.h"
#include "checks/tracing_probe.h"
#include "hostapi/runtime_context.h"
#include "platform/listening_ports.h"

namespace risk {
namespace {

// A phone-sized mapping list: an app process lists thousands of mappings. `count` pages of a file,
// each mapped on its own with a reserved gap after it (so none merge: about two lines each), a
// third of them executable as a library's code is. They stay for the process's life.
void addMappings(size_t count) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  char path[] = "/tmp/watches-bench-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(count * page)) != 0) return;
  ::unlink(path);
  auto* base = static_cast<char*>(::mmap(nullptr, 2 * count * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  for (size_t i = 0; base != MAP_FAILED && i < count; ++i) {
    const int protection = i % 3 == 0 ? PROT_READ | PROT_EXEC : PROT_READ;
    ::mmap(base + 2 * i * page, page, protection, MAP_PRIVATE | MAP_FIXED, fd, static_cast<off_t>(i * page));
  }
  ::close(fd);
}

constexpr size_t kPhoneMappings = 2000;  // with the gaps, about 4,000 lines

// The census and the agent's traces of one round, with the list of this process and with a
// phone-sized one (the argument: mappings added, once).
void BM_InjectedCodeRound(benchmark::State& state) {
  static bool added = false;
  if (state.range(0) > 0 && !added) {
    addMappings(kPhoneMappings);
    added = true;
  }
  codeCensus().take(*MappingList::readNow());
  size_t lines = 0;
  MappingList::readNow()->forEachLine([&](std::string_view) { return ++lines > 0; });
  for (auto _ : state) watchInjectedCode();
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_InjectedCodeRound)->Arg(0)->Arg(1)->ArgName("phone_sized")->Unit(benchmark::kMicrosecond);

// On average over its cycle: the listeners are asked every round (the netlink query here).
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

// The listeners alone, through each listing (0: the netlink query, 1: the socket tables).
void BM_ListeningPorts(benchmark::State& state) {
  const auto source = state.range(0) == 0 ? platform::PortSource::Diag : platform::PortSource::Tables;
  std::vector<unsigned> ports;
  for (auto _ : state) {
    ports.clear();
    benchmark::DoNotOptimize(platform::listeningPorts(source, ports));
  }
}
BENCHMARK(BM_ListeningPorts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A round's port part, with the netlink query (every round).
void BM_ToolPortScan(benchmark::State& state) {
  DebuggerWatch watch;
  for (auto _ : state) watch.scanToolPorts(false);
}
BENCHMARK(BM_ToolPortScan)->Unit(benchmark::kMicrosecond);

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

// The whole process's CPU time while the benchmark's own thread sleeps: the watches' alone, with
// a phone-sized mapping list and the census taken, as the debugger rounds then compare it.
void BM_WatchesOverAMinute(benchmark::State& state) {
  recordRuntimeContext({"com.qv.risk.bench.watches", "", ""});
  addMappings(kPhoneMappings);
  codeCensus().take(*MappingList::readNow());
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

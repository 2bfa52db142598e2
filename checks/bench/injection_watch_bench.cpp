// What the injection watch adds to a thread's start, which it sees on whatever thread starts
// one: a thread started and joined through the fixture library's pthread_create, first before
// the watch is installed, then with it installed and armed (it stays so for the process); and
// the decision the watch makes for each library loaded.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>

#include "checks/check_steps.h"
#include "checks/injection_watch.h"

namespace {

void* fixture() {
  static void* const handle = ::dlopen(CHECKS_INJECTION_FIXTURE, RTLD_NOW);
  if (handle == nullptr) std::abort();
  return handle;
}

void BM_ThreadStartAndJoin(benchmark::State& state) {
  const auto start = reinterpret_cast<int (*)()>(::dlsym(fixture(), "fixture_start_library_thread"));
  if (state.range(0) == 1 && !risk::injectionWatchInstalled()) {
    risk::installInjectionWatch();
    risk::armInjectionWatch();
  }
  for (auto _ : state) {
    if (start() != 0) state.SkipWithError("no thread");
  }
}
// Plain first: the watch cannot be taken out again.
BENCHMARK(BM_ThreadStartAndJoin)->Arg(0)->Arg(1)->ArgName("watched")->UseRealTime();

void BM_LoadedLibraryDecision(benchmark::State& state) {
  const char* path = state.range(0) == 0 ? "/usr/lib/x86_64-linux-gnu/libnss_files.so.2" : "/data/local/tmp/libx.so";
  for (auto _ : state) benchmark::DoNotOptimize(risk::injectedLibraryPath(path));
}
BENCHMARK(BM_LoadedLibraryDecision)->Arg(0)->Arg(1)->ArgName("injected");

}  // namespace

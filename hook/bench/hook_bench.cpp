// What the hook layer adds: a call through a replacement (alone, and with another party's
// replacement before it), a dlopen of a library already loaded once the monitor watches, and the
// code query. The fixture library A calls the C library for each.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <link.h>

#include "hook/elf_image.h"
#include "hook/import_replacement.h"
#include "hook/import_search.h"
#include "hook/library_monitor.h"
#include "hook/library_monitor_pass.h"
#include "hook/loaded_libraries.h"
#include "hook/replacement_registry.h"
#include "hook/tests/fixture_library.h"

namespace risk::hook {
namespace {

using testing::FixtureLibrary;
using testing::functionAddress;

const FixtureLibrary& fixtureA() {
  static const FixtureLibrary a(HOOK_FIXTURE_A);
  return a;
}

int replacementGetpagesize() {
  return previous(&replacementGetpagesize, __builtin_return_address(0))();
}
int* replacementErrnoLocation() {
  return previous(&replacementErrnoLocation, __builtin_return_address(0))();
}
int* partyErrnoLocation() { return &errno; }

void callThroughFixture(benchmark::State& state, const char* function) {
  const auto call = fixtureA().function<int (*)()>(function);
  for (auto _ : state) benchmark::DoNotOptimize(call());
}

void BM_PlainCall(benchmark::State& state) { callThroughFixture(state, "fixture_getpagesize"); }
void BM_PlainCallOfErrno(benchmark::State& state) { callThroughFixture(state, "fixture_errno"); }

void BM_ReplacedCall(benchmark::State& state) {
  if (replaceImport("getpagesize", functionAddress(&replacementGetpagesize)) != Status::Ok) {
    state.SkipWithError("not installed");
    return;
  }
  callThroughFixture(state, "fixture_getpagesize");
}

// Another party replaced __errno_location in A first: the previous function is looked up per
// library.
bool installAfterAnotherParty() {
  const FixtureLibrary& a = fixtureA();
  a.callInt("fixture_errno");
  const uintptr_t slot =
      testing::findSlotHolding(a.path(), ::dlsym(RTLD_DEFAULT, "__errno_location"));
  return slot != 0 &&
         testing::writeSlotAsAnotherParty(slot, functionAddress(&partyErrnoLocation)) &&
         replaceImport("__errno_location", functionAddress(&replacementErrnoLocation)) ==
             Status::Ok;
}

void BM_ReplacedCallAfterAnotherParty(benchmark::State& state) {
  static const bool installed = installAfterAnotherParty();  // the benchmark runs more than once
  if (!installed) {
    state.SkipWithError("not installed");
    return;
  }
  callThroughFixture(state, "fixture_errno");
}

void openLoadedLibrary(benchmark::State& state) {
  const FixtureLibrary& a = fixtureA();
  void* held = a.open(HOOK_FIXTURE_B);
  for (auto _ : state) a.close(a.open(HOOK_FIXTURE_B));
  a.close(held);
}

void BM_DlopenOfALoadedLibrary(benchmark::State& state) { openLoadedLibrary(state); }

// A real load and unload of D each time: the monitor's passes walk every library and give D the
// replacements.
void loadAndUnload(benchmark::State& state) {
  const FixtureLibrary& a = fixtureA();
  for (auto _ : state) a.close(a.open(HOOK_FIXTURE_D));
}

void BM_LoadAndUnload(benchmark::State& state) { loadAndUnload(state); }

void ignoreLoads(const LoadedLibrary*, size_t, void*) {}

// A is loaded first: the monitor watches the loader calls of libraries it has seen.
bool watchLoads() {
  static const bool watching =
      fixtureA().loaded() && addLoadObserver(&ignoreLoads, nullptr) == Status::Ok;
  return watching;
}

void BM_DlopenOfALoadedLibraryMonitored(benchmark::State& state) {
  if (!watchLoads()) {
    state.SkipWithError("no monitor");
    return;
  }
  openLoadedLibrary(state);
}

void BM_LoadAndUnloadMonitored(benchmark::State& state) {
  if (!watchLoads()) {
    state.SkipWithError("no monitor");
    return;
  }
  loadAndUnload(state);
}

void BM_CodeQueryOfLibraryCode(benchmark::State& state) {
  void* code = fixtureA().function<void*>("fixture_getpid");
  for (auto _ : state) benchmark::DoNotOptimize(inLibraryCode(code));
}

void BM_CodeQueryOfAnonymousCode(benchmark::State& state) {
  const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* anonymous =
      ::mmap(nullptr, size, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  for (auto _ : state) benchmark::DoNotOptimize(inLibraryCode(anonymous));
  ::munmap(anonymous, size);
}

// What a pass over the loaded libraries costs in their tables, nothing patched: each one's
// tables read for a name no library imports, the pages read asked about first. (The libraries
// listed stay loaded while the benchmark runs, so the search may follow the walk.)
int listLibrary(dl_phdr_info* info, size_t, void* context) {
  ImportSearch search;
  search.wanted = 1;
  if (readSegments(*info, search.image)) static_cast<std::vector<ImportSearch>*>(context)->push_back(search);
  return 0;
}

void BM_SearchOfEveryLoadedLibrary(benchmark::State& state) {
  std::vector<ImportSearch> listed;
  dl_iterate_phdr(&listLibrary, &listed);
  const char* const names[] = {"risk_bench_nothing_imports_this"};
  size_t searched = 0;
  for (auto _ : state) {
    std::vector<ImportSearch> searches = listed;
    searchImports(searches, names, 1);
    searched = static_cast<size_t>(std::count_if(searches.begin(), searches.end(),
                                                 [](const ImportSearch& s) { return s.status == ImageStatus::Ok; }));
  }
  state.counters["libraries"] = static_cast<double>(searched);
}

// A pass of the replacements registered so far (the loader's entry points and those above) over
// every loaded library, each slot already holding its replacement: what a library monitor's pass
// costs in its import relocations.
void BM_ImportPassOfEveryLoadedLibrary(benchmark::State& state) {
  PatchCounts counts;
  for (auto _ : state) {
    counts = {};
    runPass(0, registry::count(), counts);
  }
  state.counters["replacements"] = registry::count();
  state.counters["slots"] = counts.alreadyPatched + counts.patched;
}

// In this order: the plain call and the unmonitored dlopen before anything is installed.
BENCHMARK(BM_PlainCall);
BENCHMARK(BM_SearchOfEveryLoadedLibrary);
BENCHMARK(BM_PlainCallOfErrno);
BENCHMARK(BM_DlopenOfALoadedLibrary);
BENCHMARK(BM_LoadAndUnload);
BENCHMARK(BM_CodeQueryOfAnonymousCode)->Name("BM_CodeQueryOfAnonymousCode/unmonitored");
BENCHMARK(BM_ReplacedCall);
BENCHMARK(BM_ReplacedCallAfterAnotherParty);
BENCHMARK(BM_DlopenOfALoadedLibraryMonitored);
BENCHMARK(BM_ImportPassOfEveryLoadedLibrary);
BENCHMARK(BM_LoadAndUnloadMonitored);
BENCHMARK(BM_CodeQueryOfLibraryCode);
BENCHMARK(BM_CodeQueryOfAnonymousCode);

}  // namespace
}  // namespace risk::hook

BENCHMARK_MAIN();

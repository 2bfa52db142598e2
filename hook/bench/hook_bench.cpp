// What the hook layer adds: a call through a replacement (alone, and with another party's
// replacement before it), a dlopen of a library already loaded once the monitor watches, and the
// code query. The fixture library A calls the C library for each.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <link.h>

#include "hook/elf_image.h"
#include "hook/import_replacement.h"
#include "hook/library_monitor.h"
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

// In this order: the plain call and the unmonitored dlopen before anything is installed.
// What a pass over the loaded libraries costs before it patches anything: each one's segments
// and dynamic tables read and their readability asked.
int readTables(dl_phdr_info* info, size_t, void* context) {
  ElfImage image;
  if (readSegments(*info, image) && readDynamicTables(image) == ImageStatus::Ok) ++*static_cast<int*>(context);
  return 0;
}

void BM_ReadTablesOfEveryLoadedLibrary(benchmark::State& state) {
  int read = 0;
  for (auto _ : state) {
    read = 0;
    dl_iterate_phdr(&readTables, &read);
  }
  state.counters["libraries"] = read;
}

// A pass of the replacements registered so far (the loader's entry points and those above) over
// every loaded library, each slot already holding its replacement: what a library monitor's pass
// costs in its import relocations.
int applyRegistered(dl_phdr_info* info, size_t, void* context) {
  ElfImage image;
  if (readSegments(*info, image)) registry::apply(image, 0, 0, registry::count(), *static_cast<PatchCounts*>(context));
  return 0;
}

void BM_ImportPassOfEveryLoadedLibrary(benchmark::State& state) {
  PatchCounts counts;
  for (auto _ : state) {
    counts = {};
    dl_iterate_phdr(&applyRegistered, &counts);
  }
  state.counters["replacements"] = registry::count();
  state.counters["slots"] = counts.alreadyPatched + counts.patched;
}

BENCHMARK(BM_PlainCall);
BENCHMARK(BM_ReadTablesOfEveryLoadedLibrary);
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

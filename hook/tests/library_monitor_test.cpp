// The library monitor: a library loaded after an installation gets the replacement and is
// reported to the observers with its path at the next pass (at once on Android, where the
// loader's entry points are replaced; glibc's dlopen is left alone, so the tests ask for the
// pass); a library unloaded and loaded again counts as new;
// the queries on loaded libraries answer for library code and anonymous code.
#include "hook/library_monitor.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "hook/import_replacement.h"
#include "hook/loaded_libraries.h"
#include "hook/tests/fixture_library.h"

namespace risk::hook {
namespace {

using testing::FixtureLibrary;
using testing::functionAddress;

struct SeenLoads {
  std::mutex lock;
  std::vector<std::string> paths;

  int count(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(std::count(paths.begin(), paths.end(), path));
  }
};

void recordLoads(const LoadedLibrary* libraries, size_t count, void* context) {
  auto& seen = *static_cast<SeenLoads*>(context);
  std::lock_guard<std::mutex> guard(seen.lock);
  for (size_t i = 0; i < count; ++i) seen.paths.push_back(libraries[i].path);
}

bool isLoaded(const char* path) {
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) ::dlclose(handle);
  return handle != nullptr;
}

std::atomic<int> getppidCalls{0};
int replacementGetppid() {
  getppidCalls.fetch_add(1);
  return previous(&replacementGetppid, __builtin_return_address(0))();
}

TEST(LibraryMonitorTest, ALibraryLoadedLaterGetsTheReplacementAndIsReported) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  ASSERT_TRUE(a.loaded());
  ASSERT_FALSE(isLoaded(HOOK_FIXTURE_B));
  static SeenLoads seen;
  ASSERT_EQ(addLoadObserver(&recordLoads, &seen), Status::Ok);
  ASSERT_EQ(replaceImport("getppid", functionAddress(&replacementGetppid)), Status::Ok);

  const FixtureLibrary b(HOOK_FIXTURE_B, a.open(HOOK_FIXTURE_B));
  ASSERT_TRUE(b.loaded());
  noticeLoadedLibraries();  // glibc's dlopen is not replaced: the next pass sees the load
  EXPECT_EQ(seen.count(HOOK_FIXTURE_B), 1);
  EXPECT_EQ(seen.count(HOOK_FIXTURE_A), 0);  // loaded before the observer

  const int before = getppidCalls.load();
  EXPECT_EQ(b.callInt("fixture_getppid"), ::getppid());
  EXPECT_EQ(getppidCalls.load() - before, 1);

  // Opening it again loads nothing: nothing new to report.
  void* again = a.open(HOOK_FIXTURE_B);
  EXPECT_EQ(again, b.handle());
  EXPECT_EQ(seen.count(HOOK_FIXTURE_B), 1);
}

std::atomic<int> getpgrpCalls{0};
int replacementGetpgrp() {
  getpgrpCalls.fetch_add(1);
  return previous(&replacementGetpgrp, __builtin_return_address(0))();
}

TEST(LibraryMonitorTest, ALibraryLoadedAgainAfterItsUnloadIsNewAgain) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  ASSERT_TRUE(a.loaded());
  ASSERT_FALSE(isLoaded(HOOK_FIXTURE_D));
  static SeenLoads seen;
  ASSERT_EQ(addLoadObserver(&recordLoads, &seen), Status::Ok);
  ASSERT_EQ(replaceImport("getpgrp", functionAddress(&replacementGetpgrp)), Status::Ok);

  for (int round = 1; round <= 2; ++round) {
    void* handle = a.open(HOOK_FIXTURE_D);
    ASSERT_NE(handle, nullptr);
    noticeLoadedLibraries();
    EXPECT_EQ(seen.count(HOOK_FIXTURE_D), round);
    const FixtureLibrary d(HOOK_FIXTURE_D, handle);
    const int before = getpgrpCalls.load();
    EXPECT_EQ(d.callInt("fixture_getpgrp"), ::getpgrp());
    EXPECT_EQ(getpgrpCalls.load() - before, 1);
    ASSERT_EQ(a.close(handle), 0);
    ASSERT_FALSE(isLoaded(HOOK_FIXTURE_D));
  }
}

// Another party's replacement of mprotect in the library holding the layer (here the test
// program) loads a library through a monitored dlopen while a pass runs.
const FixtureLibrary* loaderForParty = nullptr;
using Mprotect = int (*)(void*, size_t, int);
Mprotect realMprotect = nullptr;
std::atomic<int> partyLoads{0};
int partyMprotect(void* address, size_t size, int protection) {
  if (loaderForParty != nullptr && partyLoads.fetch_add(1) == 0)
    loaderForParty->open(HOOK_FIXTURE_C);
  return realMprotect(address, size, protection);
}

long replacementSysconf(int name) {
  return previous(&replacementSysconf, __builtin_return_address(0))(name);
}

TEST(LibraryMonitorTest, ALoadInsideAPassDoesNotWaitForThePass) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  ASSERT_TRUE(a.loaded());
  const bool newLibrary =
      !isLoaded(HOOK_FIXTURE_C);  // another test of this process may have loaded it
  static SeenLoads seen;
  ASSERT_EQ(addLoadObserver(&recordLoads, &seen), Status::Ok);
  ASSERT_EQ(a.function<long (*)()>("fixture_sysconf")(), ::sysconf(_SC_PAGESIZE));
  const uintptr_t slot = testing::findSlotHolding("", ::dlsym(RTLD_DEFAULT, "mprotect"));
  ASSERT_NE(slot, 0u) << "the test program's own slot for mprotect";
  realMprotect = reinterpret_cast<Mprotect>(::dlsym(RTLD_DEFAULT, "mprotect"));
  ASSERT_TRUE(testing::writeSlotAsAnotherParty(slot, functionAddress(&partyMprotect)));
  loaderForParty = &a;  // armed only now: the line above calls mprotect itself

  // The installation opens A's GOT page with mprotect: the party loads C from inside the pass.
  EXPECT_EQ(replaceImport("sysconf", functionAddress(&replacementSysconf)), Status::Ok);
  loaderForParty = nullptr;
  ASSERT_TRUE(testing::writeSlotAsAnotherParty(slot, reinterpret_cast<void*>(realMprotect)));
  EXPECT_GE(partyLoads.load(), 1);
  EXPECT_TRUE(isLoaded(HOOK_FIXTURE_C));
  // The running pass met C at the end of the loader's list, or the next one does: reported once.
  EXPECT_NE(a.open(HOOK_FIXTURE_C), nullptr);
  noticeLoadedLibraries();
  EXPECT_EQ(seen.count(HOOK_FIXTURE_C), newLibrary ? 1 : 0);
  EXPECT_EQ(a.function<long (*)()>("fixture_sysconf")(), ::sysconf(_SC_PAGESIZE));
}

TEST(LibraryMonitorTest, TheCodeQueryKnowsLibraryCodeFromAnonymousCode) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  ASSERT_TRUE(a.loaded());
  const size_t pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* anonymous = ::mmap(nullptr, pageSize, PROT_READ | PROT_WRITE | PROT_EXEC,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(anonymous, MAP_FAILED);
  int onTheStack = 0;
  static int inTheData = 0;
  static SeenLoads seen;

  // Asked before and after the monitor has a table of its own.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(inLibraryCode(a.function<void*>("fixture_getpid")));
    EXPECT_TRUE(inLibraryCode(::dlsym(RTLD_DEFAULT, "getpid")));
    EXPECT_TRUE(inLibraryCode(functionAddress(&inLibraryCode)));
    EXPECT_FALSE(inLibraryCode(anonymous));
    EXPECT_FALSE(inLibraryCode(static_cast<char*>(anonymous) + pageSize - 1));
    EXPECT_FALSE(inLibraryCode(&onTheStack));
    EXPECT_FALSE(inLibraryCode(&inTheData));
    EXPECT_FALSE(inLibraryCode(nullptr));
    ASSERT_EQ(addLoadObserver(&recordLoads, &seen), Status::Ok);
  }
  // A library the monitor has not seen yet (the test itself loads it) is still found.
  const FixtureLibrary c(HOOK_FIXTURE_C);
  ASSERT_TRUE(c.loaded());
  EXPECT_TRUE(inLibraryCode(c.function<void*>("fixture_getpid")));
  ::munmap(anonymous, pageSize);
}

TEST(LibraryMonitorTest, TheListingNamesEveryLoadedLibrary) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  ASSERT_TRUE(a.loaded());
  Dl_info info{};
  ASSERT_NE(::dladdr(a.function<void*>("fixture_getpid"), &info), 0);
  const std::vector<LoadedLibrary> libraries = loadedLibraries();
  const auto found = std::find_if(libraries.begin(), libraries.end(),
                                  [](const LoadedLibrary& l) { return l.path == HOOK_FIXTURE_A; });
  ASSERT_NE(found, libraries.end());
  EXPECT_EQ(found->base, reinterpret_cast<uintptr_t>(info.dli_fbase));
  EXPECT_GT(libraries.size(), 3u);
}

}  // namespace
}  // namespace risk::hook

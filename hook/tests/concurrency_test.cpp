// Replacements called from several threads while replacements are installed and libraries are
// loaded and unloaded: every call reaches a working original, and the sanitizers see no race.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hook/import_replacement.h"
#include "hook/library_monitor.h"
#include "hook/loaded_libraries.h"
#include "hook/tests/fixture_library.h"

namespace risk::hook {
namespace {

using testing::FixtureLibrary;
using testing::functionAddress;

std::atomic<int> getsidCalls{0};
std::atomic<int> partyGetsidCalls{0};
pid_t replacementGetsid(pid_t pid) {
  getsidCalls.fetch_add(1, std::memory_order_relaxed);
  return previous(&replacementGetsid, __builtin_return_address(0))(pid);
}
pid_t partyGetsid(pid_t pid) {
  partyGetsidCalls.fetch_add(1, std::memory_order_relaxed);
  return ::getsid(pid);
}

void countLoads(const LoadedLibrary*, size_t count, void* context) {
  static_cast<std::atomic<size_t>*>(context)->fetch_add(count);
}

TEST(HookConcurrencyTest, CallsGoOnWhileReplacementsAndLibrariesChange) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  const FixtureLibrary c(HOOK_FIXTURE_C);
  ASSERT_TRUE(a.loaded() && c.loaded());
  const pid_t session = ::getsid(0);
  ASSERT_EQ(a.callInt("fixture_getsid"), session);
  // Another party's replacement in A: calls from A take the per-library path.
  const uintptr_t slot = testing::findSlotHolding(a.path(), ::dlsym(RTLD_DEFAULT, "getsid"));
  ASSERT_NE(slot, 0u);
  ASSERT_TRUE(testing::writeSlotAsAnotherParty(slot, functionAddress(&partyGetsid)));
  static std::atomic<size_t> loads{0};
  ASSERT_EQ(addLoadObserver(&countLoads, &loads), Status::Ok);

  constexpr int kThreads = 4;
  constexpr int kCallsPerThread = 3000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      const FixtureLibrary& library = t % 2 == 0 ? a : c;
      for (int i = 0; i < kCallsPerThread; ++i) {
        if (library.callInt("fixture_getsid") != session) wrong.fetch_add(1);
        if (!inLibraryCode(library.function<void*>("fixture_getsid"))) wrong.fetch_add(1);
      }
    });
  }
  ASSERT_EQ(replaceImport("getsid", functionAddress(&replacementGetsid)), Status::Ok);
  for (int round = 0; round < 20; ++round) {
    void* handle = a.open(HOOK_FIXTURE_B);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(FixtureLibrary(HOOK_FIXTURE_B, handle).callInt("fixture_getsid"), session);
    ASSERT_EQ(a.close(handle), 0);
  }
  for (std::thread& caller : callers) caller.join();

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(loads.load(), 20u);
  const int ours = getsidCalls.load(), party = partyGetsidCalls.load();
  EXPECT_EQ(a.callInt("fixture_getsid"), session);
  EXPECT_EQ(c.callInt("fixture_getsid"), session);
  EXPECT_EQ(getsidCalls.load() - ours, 2);
  EXPECT_EQ(partyGetsidCalls.load() - party, 1);
}

}  // namespace
}  // namespace risk::hook

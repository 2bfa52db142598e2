// The process-wide switch keeps every hook out, and the inline-hook kit answers that it is not
// there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "hook/hooks_disabled.h"
#include "hook/import_replacement.h"
#include "hook/inline_hooks.h"
#include "hook/library_monitor.h"
#include "hook/tests/fixture_library.h"
#include "testing/log_recorder.h"

namespace risk::hook {
namespace {

using testing::FixtureLibrary;
using testing::functionAddress;

// Checks what the installing calls answer with hooks switched off, in a forked child, and what the
// inline kit answers with them on, in the test process. The child condenses its checks into an
// exit code, 0 when all of them held, which the parent collects with waitpid. This replacement
// returns -1, which no page size equals, so a slot patched in spite of the switch would show in
// the comparison with getpagesize().
int replacementGetpagesize() { return -1; }

void ignoreLoads(const LoadedLibrary*, size_t, void*) {}

// The switch cannot be turned back on, so it is thrown in a child of its own.
bool disabledProcessInstallsNothing() {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  if (!a.loaded()) return false;
  disableHooks();
  PatchCounts counts;
  return hooksDisabled() &&
         replaceImport("getpagesize", functionAddress(&replacementGetpagesize), nullptr, nullptr,
                       &counts) == Status::Disabled &&
         counts.patched == 0 && addLoadObserver(&ignoreLoads, nullptr) == Status::Disabled &&
         initInlineHooks() == Status::Disabled &&
         a.callInt("fixture_getpagesize") == ::getpagesize();
}

TEST(HookSwitchTest, ADisabledProcessInstallsNothing) {
  EXPECT_FALSE(hooksDisabled());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit ends the child here, without exit handlers and without going on to the remaining tests.
  if (child == 0) ::_exit(disabledProcessInstallsNothing() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child changed its own copy of the memory. The next test relies on that, as it expects
  // Unavailable and not Disabled.
  EXPECT_FALSE(hooksDisabled());
}

TEST(HookSwitchTest, TheInlineKitIsUnavailableAndSaysSoOnce) {
  std::vector<std::string> seen;
  {
    risk::testing::LogRecorder errors(platform::LogPriority::Error);
    EXPECT_EQ(initInlineHooks(), Status::Unavailable);
    EXPECT_EQ(initInlineHooks(), Status::Unavailable);
    seen = risk::testing::LogRecorder::messages();
  }
  // Two calls, one message.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("inline hook"), std::string::npos);
}

}  // namespace
}  // namespace risk::hook

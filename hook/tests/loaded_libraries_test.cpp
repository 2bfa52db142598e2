// The loader's list read while another thread loads and unloads a library: every listing holds
// the libraries that stay loaded and names the coming and going one whole or not at all, and the
// system's places (which look for the JDK in the same list) keep their answers.
#include "hook/loaded_libraries.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "hook/tests/fixture_library.h"
#include "platform/library_locations.h"

namespace risk::hook {
namespace {

using testing::FixtureLibrary;

// One look at the loader's list; false when it answered wrongly.
bool listingHoldsTheKeptLibrary() {
  bool keptSeen = false, torn = false;
  for (const LoadedLibrary& library : loadedLibraries()) {
    if (library.path == HOOK_FIXTURE_A) keptSeen = true;
    // A name that merely contains the fixture's file name was read while being written.
    if (library.path != HOOK_FIXTURE_D && library.path.find("hook_fixture_d") != std::string::npos) {
      torn = true;
    }
  }
  return keptSeen && !torn;
}

bool systemPlacesAnswer() {
  return platform::inSystemPartition("/usr/lib/x86_64-linux-gnu/libc.so.6") &&
         !platform::inSystemPartition(HOOK_FIXTURE_D);
}

struct Lister {
  const char* name;
  std::function<bool()> look;
};

TEST(LoadedLibrariesTest, ListingWhileALibraryIsLoadedAndUnloaded) {
  const FixtureLibrary kept(HOOK_FIXTURE_A);
  ASSERT_TRUE(kept.loaded());
  const Lister listers[] = {{"loadedLibraries", &listingHoldsTheKeptLibrary},
                            {"inSystemPartition", &systemPlacesAnswer}};
  for (const Lister& lister : listers) {
    SCOPED_TRACE(lister.name);
    std::atomic<bool> done{false};
    std::atomic<int> failedLoads{0};
    std::thread loader([&] {
      for (int round = 0; round < 300; ++round) {
        void* handle = ::dlopen(HOOK_FIXTURE_D, RTLD_NOW);
        if (handle == nullptr || ::dlclose(handle) != 0) failedLoads.fetch_add(1);
      }
      done.store(true);
    });
    int looks = 0, wrong = 0;
    while (!done.load() || looks == 0) {
      ++looks;
      if (!lister.look()) ++wrong;
    }
    loader.join();
    EXPECT_EQ(failedLoads.load(), 0);
    EXPECT_EQ(wrong, 0) << "of " << looks << " looks";
  }
}

}  // namespace
}  // namespace risk::hook

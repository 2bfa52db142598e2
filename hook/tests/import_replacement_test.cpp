// Replacing a C library function in the fixture libraries: the replacement takes effect, calls
// the original, chains to a replacement another party installed first, is installed once, and
// leaves an unreadable slot alone. Each test replaces a function of its own, so the tests hold
// in any order within one process.
#include "hook/import_replacement.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "hook/elf_image.h"
#include "hook/tests/fixture_library.h"

namespace risk::hook {
namespace {

using testing::FixtureLibrary;
using testing::functionAddress;

// Installs replacements for C library functions and calls those functions through the fixture
// libraries, counting how often a replacement runs. A replacement hands its own address and its
// return address to previous(), which finds the function to go on to for the calling library, so
// one replacement can lead to different functions from different libraries. Nothing here undoes an
// installation, so counters are compared as differences around a call.
std::atomic<int> getpidCalls{0};
int replacementGetpid() {
  getpidCalls.fetch_add(1);
  // The return address has to be taken in the replacement itself, where it points into the library
  // that made the call.
  return previous(&replacementGetpid, __builtin_return_address(0))();
}

TEST(ImportReplacementTest, TakesEffectInTheLibraryAndCallsTheOriginal) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  ASSERT_TRUE(a.loaded());
  PatchCounts counts;
  ASSERT_EQ(replaceImport("getpid", functionAddress(&replacementGetpid), nullptr, nullptr, &counts),
            Status::Ok);
  // A lower bound, since other loaded libraries may import getpid too.
  EXPECT_GE(counts.patched, 1);
  EXPECT_EQ(counts.unreadable, 0);

  const int before = getpidCalls.load();
  EXPECT_EQ(a.callInt("fixture_getpid"), ::getpid());
  // The expected value above comes from the test program's own getpid call, which does not reach
  // the replacement, so the count rises by one and not two.
  EXPECT_EQ(getpidCalls.load() - before, 1);
  // From inside the library the previous function is the C library's own.
  EXPECT_EQ(
      previousFunction(functionAddress(&replacementGetpid), a.function<void*>("fixture_getpid")),
      ::dlsym(RTLD_DEFAULT, "getpid"));
}

std::atomic<int> geteuidCalls{0};
unsigned replacementGeteuid() {
  geteuidCalls.fetch_add(1);
  return previous(&replacementGeteuid, __builtin_return_address(0))();
}
unsigned otherGeteuid() { return 0; }

TEST(ImportReplacementTest, InstallingTwiceChangesNothing) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  const FixtureLibrary c(HOOK_FIXTURE_C);
  ASSERT_TRUE(a.loaded() && c.loaded());
  // A slot of C holds the replacement already, as an earlier installation would have left it.
  ASSERT_EQ(c.callUnsigned("fixture_geteuid"), ::geteuid());
  // The search goes by value, so it depends on the call above: a lazily bound slot holds the
  // function's address only after its first use.
  const uintptr_t slot = testing::findSlotHolding(c.path(), ::dlsym(RTLD_DEFAULT, "geteuid"));
  ASSERT_NE(slot, 0u);
  ASSERT_TRUE(testing::writeSlotAsAnotherParty(slot, functionAddress(&replacementGeteuid)));
  PatchCounts first, second;
  ASSERT_EQ(
      replaceImport("geteuid", functionAddress(&replacementGeteuid), nullptr, nullptr, &first),
      Status::Ok);
  ASSERT_EQ(
      replaceImport("geteuid", functionAddress(&replacementGeteuid), nullptr, nullptr, &second),
      Status::Ok);
  EXPECT_GE(first.patched, 1);
  // The slot prepared in C is counted here and not as patched.
  EXPECT_GE(first.alreadyPatched, 1);
  // Repeating the same pair is accepted but visits no slot again, so even alreadyPatched stays 0.
  EXPECT_EQ(second.patched + second.alreadyPatched + second.failed + second.unreadable, 0);
  EXPECT_EQ(replaceImport("geteuid", functionAddress(&otherGeteuid)), Status::Conflict);
  // previous() is told only the replacement's address, so one address serving two functions would
  // leave the original ambiguous.
  EXPECT_EQ(replaceImport("getegid", functionAddress(&replacementGeteuid)), Status::Conflict);

  // One pass through the replacement per call, and it does not reach itself as its original.
  const int before = geteuidCalls.load();
  EXPECT_EQ(a.callUnsigned("fixture_geteuid"), ::geteuid());
  EXPECT_EQ(c.callUnsigned("fixture_geteuid"), ::geteuid());
  // One call from A, whose slot was patched now, and one from C, whose slot held the replacement
  // before.
  EXPECT_EQ(geteuidCalls.load() - before, 2);
  for (const FixtureLibrary* library : {&a, &c}) {
    // C's slot held the replacement itself when it was found. Taking that value as the previous
    // function would make the replacement call itself without end.
    EXPECT_EQ(previousFunction(functionAddress(&replacementGeteuid),
                               library->function<void*>("fixture_geteuid")),
              ::dlsym(RTLD_DEFAULT, "geteuid"));
  }
}

std::atomic<int> getuidCalls{0};
std::atomic<int> partyGetuidCalls{0};
unsigned replacementGetuid() {
  getuidCalls.fetch_add(1);
  return previous(&replacementGetuid, __builtin_return_address(0))();
}
unsigned partyGetuid() {
  partyGetuidCalls.fetch_add(1);
  // Goes through the test program's own slot, which is not patched, so the chain ends in the C
  // library instead of coming back to the replacement.
  return ::getuid();
}

TEST(ImportReplacementTest, ChainsToAReplacementAnotherPartyMadeFirst) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  const FixtureLibrary c(HOOK_FIXTURE_C);
  ASSERT_TRUE(a.loaded() && c.loaded());
  // Bound first: both fixtures bind lazily.
  ASSERT_EQ(a.callUnsigned("fixture_getuid"), ::getuid());
  ASSERT_EQ(c.callUnsigned("fixture_getuid"), ::getuid());
  const uintptr_t slot = testing::findSlotHolding(a.path(), ::dlsym(RTLD_DEFAULT, "getuid"));
  ASSERT_NE(slot, 0u);
  ASSERT_TRUE(testing::writeSlotAsAnotherParty(slot, functionAddress(&partyGetuid)));

  ASSERT_EQ(replaceImport("getuid", functionAddress(&replacementGetuid)), Status::Ok);
  // The installed replacement now sits in the slot, and the party's function is reached through
  // previous().
  EXPECT_EQ(*reinterpret_cast<void**>(slot), functionAddress(&replacementGetuid));

  const int ours = getuidCalls.load(), party = partyGetuidCalls.load();
  EXPECT_EQ(a.callUnsigned("fixture_getuid"), ::getuid());
  EXPECT_EQ(getuidCalls.load() - ours, 1);
  // A's call passes through both, so each counter rises by one. C's call below adds one to the
  // first counter only, giving 2 and 1.
  EXPECT_EQ(partyGetuidCalls.load() - party, 1);
  // The other library was not touched by that party: its calls go to the C library directly.
  EXPECT_EQ(c.callUnsigned("fixture_getuid"), ::getuid());
  EXPECT_EQ(getuidCalls.load() - ours, 2);
  EXPECT_EQ(partyGetuidCalls.load() - party, 1);
}

std::atomic<int> getgidCalls{0};
unsigned replacementGetgid() {
  getgidCalls.fetch_add(1);
  return previous(&replacementGetgid, __builtin_return_address(0))();
}

TEST(ImportReplacementTest, LeavesAnUnreadableSlotAlone) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  ASSERT_TRUE(a.loaded());
  // Binds the slot, so that the search below can find it by the C library's address.
  ASSERT_EQ(a.callUnsigned("fixture_getgid"), ::getgid());
  const uintptr_t slot = testing::findSlotHolding(a.path(), ::dlsym(RTLD_DEFAULT, "getgid"));
  ASSERT_NE(slot, 0u);
  const uintptr_t page = testing::pageOf(slot);
  const int protection = testing::protectionOfPage(page);
  ASSERT_GE(protection, 0);
  const size_t pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));

  // Closes the whole page, so nothing may be called through A's slots on it until the protection
  // is restored.
  ASSERT_EQ(::mprotect(reinterpret_cast<void*>(page), pageSize, PROT_NONE), 0);
  PatchCounts counts;
  // The result is kept and judged after the page is open again; an assertion returning early in
  // between would leave it closed for later tests.
  const Status status =
      replaceImport("getgid", functionAddress(&replacementGetgid), nullptr, nullptr, &counts);
  ASSERT_EQ(::mprotect(reinterpret_cast<void*>(page), pageSize, protection), 0);

  // An unreadable slot shows in the counts and does not make the installation fail.
  EXPECT_EQ(status, Status::Ok);
  EXPECT_GE(counts.unreadable, 1);
  EXPECT_EQ(testing::protectionOfPage(page), protection);
  EXPECT_EQ(*reinterpret_cast<void**>(slot), ::dlsym(RTLD_DEFAULT, "getgid"));
  const int before = getgidCalls.load();
  EXPECT_EQ(a.callUnsigned("fixture_getgid"), ::getgid());
  // A's slot still leads straight to the C library, so the count does not move.
  EXPECT_EQ(getgidCalls.load(), before);
}

unsigned replacementGetegid() {
  return previous(&replacementGetegid, __builtin_return_address(0))();
}

// Returning true keeps the library out. The context is the path to skip, compared by content and
// not by pointer.
bool skipFixtureA(const char* path, void* context) {
  return std::string(path) == static_cast<const char*>(context);
}

TEST(ImportReplacementTest, TheFilterKeepsALibraryOut) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  const FixtureLibrary c(HOOK_FIXTURE_C);
  ASSERT_TRUE(a.loaded() && c.loaded());
  ASSERT_EQ(a.callUnsigned("fixture_getegid"), ::getegid());
  // The context parameter is a plain void*, hence the cast; the filter only reads the string.
  ASSERT_EQ(replaceImport("getegid", functionAddress(&replacementGetegid), &skipFixtureA,
                          const_cast<char*>(HOOK_FIXTURE_A)),
            Status::Ok);
  EXPECT_NE(testing::findSlotHolding(a.path(), ::dlsym(RTLD_DEFAULT, "getegid")), 0u);
  // C's getegid is not called beforehand: this search looks for the replacement's address, which
  // is written whether or not the slot was bound.
  EXPECT_NE(testing::findSlotHolding(c.path(), functionAddress(&replacementGetegid)), 0u);
}

std::atomic<int> pthreadCreateCalls{0};
int replacementPthreadCreate(pthread_t* thread, const pthread_attr_t* attributes,
                             void* (*start)(void*), void* argument) {
  pthreadCreateCalls.fetch_add(1);
  return previous(&replacementPthreadCreate, __builtin_return_address(0))(thread, attributes, start,
                                                                          argument);
}

bool skipAllBut(const char* path, void* context) {
  return std::string(path) != static_cast<const char*>(context);
}

struct ImageSearch {
  const char* path;
  ElfImage image;
  bool found = false;
};

int findImage(dl_phdr_info* info, size_t, void* context) {
  auto& search = *static_cast<ImageSearch*>(context);
  if (info->dlpi_name == nullptr || std::string(info->dlpi_name) != search.path) return 0;
  search.found = readSegments(*info, search.image) && readDynamicTables(search.image) == ImageStatus::Ok;
  if (search.found) readBloomFilter(search.image);  // a loaded library's tables: readable
  return 1;
}

ElfImage imageOf(const char* path) {
  ImageSearch search{path, {}};
  dl_iterate_phdr(&findImage, &search);
  EXPECT_TRUE(search.found) << path;
  return search.image;
}

// A library's slot against a symbol it defines itself is bound to whichever definition comes first
// (here the C library's): it still gets the replacement, which calls that definition.
TEST(ImportReplacementTest, ReplacesInALibraryThatDefinesTheFunctionItself) {
  const FixtureLibrary own(HOOK_FIXTURE_OWN_PTHREAD_CREATE);
  const FixtureLibrary a(HOOK_FIXTURE_A);
  ASSERT_TRUE(own.loaded() && a.loaded());
  ASSERT_EQ(own.callInt("fixture_start_thread"), 0);
  // The pass leaves out A's own definitions but not this library's.
  EXPECT_TRUE(mayExport(imageOf(own.path().c_str()), "pthread_create"));
  const ElfImage aImage = imageOf(a.path().c_str());
  EXPECT_GT(aImage.ownSymbolsFrom, 0u);
  EXPECT_TRUE(mayExport(aImage, "fixture_getpid"));
  EXPECT_FALSE(mayExport(aImage, "pthread_create"));

  PatchCounts counts;
  ASSERT_EQ(replaceImport("pthread_create", functionAddress(&replacementPthreadCreate), &skipAllBut,
                          const_cast<char*>(HOOK_FIXTURE_OWN_PTHREAD_CREATE), &counts),
            Status::Ok);
  EXPECT_EQ(counts.unreadable + counts.failed, 0);
  EXPECT_NE(testing::findSlotHolding(own.path(), functionAddress(&replacementPthreadCreate)), 0u);
  const int before = pthreadCreateCalls.load();
  EXPECT_EQ(own.callInt("fixture_start_thread"), 0);
  EXPECT_EQ(pthreadCreateCalls.load() - before, 1);
  EXPECT_EQ(previousFunction(functionAddress(&replacementPthreadCreate),
                             own.function<void*>("fixture_start_thread")),
            ::dlsym(RTLD_DEFAULT, "pthread_create"));
}

std::atomic<int> yieldCalls{0}, priorityCalls{0};
int replacementSchedYield() {
  yieldCalls.fetch_add(1);
  return previous(&replacementSchedYield, __builtin_return_address(0))();
}
int replacementGetpriority(int which, id_t who) {
  priorityCalls.fetch_add(1);
  return previous(&replacementGetpriority, __builtin_return_address(0))(which, who);
}

// Several replacements with one pass: each takes effect, and each gets its own answer.
TEST(ImportReplacementTest, SeveralAreInstalledInOnePass) {
  const FixtureLibrary a(HOOK_FIXTURE_A);
  ASSERT_TRUE(a.loaded());
  const ImportReplacement replacements[] = {
      {"sched_yield", functionAddress(&replacementSchedYield)},
      {"getpriority", functionAddress(&replacementGetpriority)},
      {"", functionAddress(&replacementGetpid)},
      {"sched_yield", functionAddress(&replacementGetpriority)},
  };
  Status statuses[4];
  PatchCounts counts;
  replaceImports(replacements, 4, statuses, nullptr, nullptr, &counts);
  EXPECT_EQ(statuses[0], Status::Ok);
  EXPECT_EQ(statuses[1], Status::Ok);
  EXPECT_EQ(statuses[2], Status::InvalidArgument);
  EXPECT_EQ(statuses[3], Status::Conflict);
  EXPECT_GE(counts.patched, 2);
  EXPECT_EQ(counts.unreadable + counts.failed, 0);
  const int yields = yieldCalls.load(), priorities = priorityCalls.load();
  EXPECT_EQ(a.callInt("fixture_sched_yield"), 0);
  EXPECT_EQ(a.callInt("fixture_getpriority"), ::getpriority(PRIO_PROCESS, 0));
  EXPECT_EQ(yieldCalls.load() - yields, 1);
  EXPECT_EQ(priorityCalls.load() - priorities, 1);
}

TEST(ImportReplacementTest, RefusesWhatCannotBeAReplacement) {
  EXPECT_EQ(replaceImport(nullptr, functionAddress(&replacementGetpid)), Status::InvalidArgument);
  EXPECT_EQ(replaceImport("", functionAddress(&replacementGetpid)), Status::InvalidArgument);
  EXPECT_EQ(replaceImport("getpid", nullptr), Status::InvalidArgument);
  // This function's installation was refused with Conflict or not attempted, so it has no previous
  // function.
  EXPECT_EQ(previousFunction(functionAddress(&otherGeteuid), nullptr), nullptr);
}

}  // namespace
}  // namespace risk::hook

// The injection watch, each case in a forked process of its own: its replacements and the armed
// flag last as long as the process. Threads and libraries come from the fixture library, whose
// calls the watch sees (the test executable holds the hook layer, so its own calls are left out).
#include "checks/injection_watch.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "checks/check_steps.h"
#include "checks/check_threads.h"
#include "checks/environment_checks.h"
#include "checks/tests/check_fixtures.h"
#include "checks/tests/device_under_test.h"
#include "checks/tests/injection_test_support.h"
#include "hook/hooks_disabled.h"
#include "hook/import_replacement.h"
#include "hostapi/runtime_context.h"
#include "platform/executable_machine.h"

namespace risk {
namespace {

using testing::InjectionFixture;
using testing::RecordedEvents;

// The injections reported since the first `since` events whose text contains `text`.
int injections(RecordedEvents& events, size_t since, const std::string& text) {
  const auto all = events.events();
  int found = 0;
  for (size_t i = since; i < all.size(); ++i) {
    const auto& [type, code, message] = all[i];
    found += type == 5 && code == 38 && message.find(text) != std::string::npos ? 1 : 0;
  }
  return found;
}

std::string eventsText(RecordedEvents& events) {
  std::string text;
  for (const auto& [type, code, message] : events.events()) {
    text += " [" + std::to_string(type) + "/" + std::to_string(code) + " " + message + "]";
  }
  return text;
}

std::string watchProblems() {
  const testing::TempDirectory directory;
  RecordedEvents events;
  std::string problems;
  recordRuntimeContext({"com.qv.risk.testapp", directory.path() + "/app/base.apk", directory.path() + "/data"});
  const InjectionFixture first(CHECKS_INJECTION_FIXTURE);
  if (!first.loaded()) return "fixture not loaded";

  installInjectionWatch();
  if (!injectionWatchInstalled()) problems += " not installed;";
  // Nothing before arming.
  if (first.startAnonymousThread() == nullptr) problems += " early anonymous thread did not run;";
  const std::string early = InjectionFixture::copyTo(directory.path() + "/libearly.so");
  if (!first.open(early).loaded()) problems += " early library not loaded;";
  if (!events.events().empty()) problems += " reported before arming:" + eventsText(events) + ";";

  armInjectionWatch();
  // Threads from one region of anonymous code: one report, naming the region.
  size_t before = events.events().size();
  const void* anonymous = first.startAnonymousThreads(3);
  if (anonymous == nullptr) problems += " anonymous threads did not run;";
  const std::string region = "in anonymous memory " + testing::addressText(anonymous) + "-";
  if (events.events().size() != before + 1 ||
      injections(events, before, "thread started at " + testing::addressText(anonymous)) != 1 ||
      injections(events, before, region) != 1) {
    problems += " three threads of one region not reported once:" + eventsText(events) + ";";
  }
  // Code mapped beside a judged region is one mapping with it once the kernel merges them: it is
  // still judged, apart.
  before = events.events().size();
  void* second = nullptr;
  const void* merged = first.startThreadsFromMergedPages(second);
  if (merged == nullptr || events.events().size() != before + 2 ||
      injections(events, before, "thread started at " + testing::addressText(merged)) != 1 ||
      injections(events, before, "thread started at " + testing::addressText(second)) != 1) {
    problems += " threads from merged pages not reported each:" + eventsText(events) + ";";
  }
  before = events.events().size();
  if (!first.startLibraryThread()) problems += " library thread did not run;";
  const std::string late = InjectionFixture::copyTo(directory.path() + "/liblate.so");
  const InjectionFixture lateLibrary = first.open(late);
  if (!lateLibrary.loaded()) problems += " late library not loaded;";
  // The next thread started in the process lets the monitor see the load (glibc's dlopen is left
  // alone).
  if (!first.startLibraryThread()) problems += " library thread did not run;";
  if (injections(events, before, "library " + late + " loaded from outside") != 1) {
    problems += " late library not reported once:" + eventsText(events) + ";";
  }
  // The application's own libraries and a library already loaded are no injection.
  before = events.events().size();
  const std::string own = InjectionFixture::copyTo(directory.path() + "/app/lib/libown.so");
  const std::string data = InjectionFixture::copyTo(directory.path() + "/data/files/libdata.so");
  if (!first.open(own).loaded() || !first.open(data).loaded() || !first.open(late).loaded()) {
    problems += " own libraries not loaded;";
  }
  if (events.events().size() != before) problems += " unexpected reports:" + eventsText(events) + ";";
  // A library loaded later has the replacement too; its region is another one.
  const void* fromLate = lateLibrary.startAnonymousThreads(1);
  if (fromLate == nullptr || injections(events, before, "thread started at " + testing::addressText(fromLate)) != 1) {
    problems += " the late library's anonymous thread not reported:" + eventsText(events) + ";";
  }
  // Code mapped from a file without the loader: reported naming the file, unless the file is
  // installed code (here the application's own data directory).
  before = events.events().size();
  const std::string foreignFile = directory.path() + "/code.bin";
  const void* fromFile = first.startFileThread(foreignFile);
  if (fromFile == nullptr || events.events().size() != before + 1 ||
      injections(events, before, "thread started at " + testing::addressText(fromFile) +
                                     ", outside every library's code, in " + foreignFile + " ") != 1) {
    problems += " the thread from a foreign file not reported naming it:" + eventsText(events) + ";";
  }
  before = events.events().size();
  if (first.startFileThread(directory.path() + "/data/files/code.bin") == nullptr) problems += " own file thread did not run;";
  if (events.events().size() != before) problems += " the application's own file reported:" + eventsText(events) + ";";
  // A framework's library by its name reports the framework's code.
  before = events.events().size();
  const std::string agent = InjectionFixture::copyTo(directory.path() + "/libfrida-agent-late.so");
  if (!first.open(agent).loaded() || !first.startLibraryThread()) problems += " agent library not loaded;";
  const auto all = events.events();
  if (all.size() != before + 1 || std::get<1>(all.back()) != 36 ||
      std::get<2>(all.back()) != "library " + agent + " loaded from outside the system and the application") {
    problems += " agent library not reported as the framework's:" + eventsText(events) + ";";
  }
  // Installing again changes nothing: one report per region still.
  installInjectionWatch();
  before = events.events().size();
  const void* again = first.startAnonymousThreads(2);
  if (events.events().size() != before + 1 ||
      injections(events, before, "thread started at " + testing::addressText(again)) != 1) {
    problems += " not one report after a second installation:" + eventsText(events) + ";";
  }
  return problems.empty() ? "ok" : problems;
}

TEST(InjectionWatchDeathTest, ReportsAnonymousThreadsAndForeignLibrariesOnceArmed) {
  EXPECT_IN_CHILD(watchProblems());
}

TEST(InjectionWatch, TheSystemAndTheApplicationsDirectoriesAreNoInjection) {
  // The runtime context may have been recorded by another test of this process: ask with paths
  // outside whatever it holds.
  Dl_info libc{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::fopen), &libc), 0);
  EXPECT_FALSE(injectedLibraryPath(libc.dli_fname)) << libc.dli_fname;
  EXPECT_TRUE(injectedLibraryPath("/usr/lib/libdeleted-since-it-was-loaded.so"));  // no file to trust
  EXPECT_TRUE(injectedLibraryPath("/data/local/tmp/libagent.so"));
  EXPECT_TRUE(injectedLibraryPath("/usr/lib/../../tmp/libagent.so"));
  EXPECT_TRUE(injectedLibraryPath("libagent.so"));
}

// Under binary translation: no hook at all, so neither the watch nor the scan's loaded-library
// part reports, nor the comparison of patched functions, while the other checks run.
std::string translatedProblems() {
  testing::DeviceUnderTest device;
  if (!device.ready()) return "no device";
  device.addFile("/system/framework/XposedBridge.jar");
  RecordedEvents events;
  std::string problems;
  const InjectionFixture first(CHECKS_INJECTION_FIXTURE);
  const std::string gadget = InjectionFixture::copyTo(device.root() + "/opt/libfrida-gadget.so");
  if (!first.loaded() || !first.open(gadget).loaded()) return "fixture not loaded";
  if (!first.patchStrstr()) return "strstr not patched";  // the translator runs its own copy: no inline hook

  platform::pretendTranslatedForTesting();
  startEnvironmentChecks();
  if (!waitForFirstPass(std::chrono::seconds(30))) problems += " first pass did not end;";
  if (injectionWatchInstalled()) problems += " watch installed;";
  if (!hook::hooksDisabled()) problems += " hooks not disabled;";
  if (hook::replaceImport("getpid", reinterpret_cast<void*>(&::getpid)) != hook::Status::Disabled) {
    problems += " the layer still installs;";
  }
  if (!injectionArmed()) problems += " the scan did not run;";
  const void* anonymous = first.startAnonymousThread();
  const std::string late = InjectionFixture::copyTo(device.root() + "/opt/liblate.so");
  if (anonymous == nullptr || !first.open(late).loaded()) problems += " fixture calls failed;";
  // The marker file and the gadget's mapping are found; the gadget as a loaded library (the
  // hook layer's list) and the watch's injections are not.
  std::vector<std::string> found;
  for (const auto& [type, code, message] : events.events()) {
    if (type == 5) found.push_back(std::to_string(code) + " " + message);
  }
  const std::vector<std::string> expected = {"36 mapped file " + std::filesystem::canonical(gadget).string(),
                                             "50 file /system/framework/XposedBridge.jar"};
  std::sort(found.begin(), found.end());
  if (found != expected) problems += " type 5 reports:" + eventsText(events) + ";";
  return problems.empty() ? "ok" : problems;
}

TEST(InjectionWatchDeathTest, UnderTranslationNoHookIsInstalledAndTheOtherChecksRun) {
  EXPECT_IN_CHILD(translatedProblems());
}

}  // namespace
}  // namespace risk

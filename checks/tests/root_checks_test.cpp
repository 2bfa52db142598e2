#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "checks/check_coverage.h"
#include "checks/check_steps.h"
#include "checks/device_lines.h"
#include "checks/material_lines.h"
#include "checks/root_checks.h"
#include "checks/tests/device_under_test.h"
#include "events/risk_event.h"
#include "hostapi/privacy_flags.h"
#include "injection_test_support.h"
#include "platform/executable_machine.h"
#include "platform/properties.h"
#include "platform/property_lookups.h"
#include "testing/fake_host.h"

namespace risk {
namespace {

using testing::DeviceUnderTest;
using testing::RecordedEvents;
using Clock = std::chrono::steady_clock;

const std::string kData = RISK_TEST_DATA_DIR;

// Reduces findings to pairs that gtest can compare and print. The order is kept, so the tests also
// pin the order in which traces come.
std::vector<std::pair<uint32_t, std::string>> tracesOf(const RootFindings& findings) {
  std::vector<std::pair<uint32_t, std::string>> traces;
  for (const RootTrace& trace : findings.traces) traces.emplace_back(trace.code, trace.text);
  return traces;
}

template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + limit;
  while (!predicate()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A thread that ends between the listing and the read leaves comm empty and is not counted. The
// kernel keeps at most 15 characters of a thread name, so a longer one would not match.
int threadsNamed(const char* name) {
  int count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    count += comm == name;
  }
  return count;
}

// The codes of the lines of a captured mount or mapping list that show root.
std::vector<uint32_t> codesOfLines(const std::string& file, uint32_t (*codeOf)(std::string_view)) {
  std::vector<uint32_t> codes;
  DeviceLineReader lines(file.c_str(), 1 << 20);
  for (std::string line; lines.next(line);) {
    if (const uint32_t code = codeOf(line)) codes.push_back(code);
  }
  return codes;
}

TEST(RootMaterial, MountAndMappingListsShowRootManagers) {
  const std::vector<uint32_t> none;
  EXPECT_EQ(codesOfLines(kData + "/mounts.magisk", rootMountCode), std::vector<uint32_t>({6, 6, 6}));
  EXPECT_EQ(codesOfLines(kData + "/mounts.kernelsu", rootMountCode), std::vector<uint32_t>({33, 33}));
  // A vendor partition that merely has the name in its device path is no root manager.
  EXPECT_EQ(codesOfLines(kData + "/mounts.device", rootMountCode), none);
  EXPECT_EQ(codesOfLines(kData + "/maps.zygisk", rootMappingCode), std::vector<uint32_t>({6, 6}));
  EXPECT_EQ(codesOfLines(kData + "/maps.device", rootMappingCode), none);
  EXPECT_EQ(rootMountCode("magisk"), 0u);  // a line without a mount point
  EXPECT_EQ(rootMappingCode("7a1e000000-7a1e001000 rw-p 00000000 00:00 0"), 0u);
}

// Each property entry reports its own code for the value it names.
TEST(RootMaterial, EveryPropertyEntryReadsAsARule) {
  MaterialLines lines(rootMaterial().properties);
  uint32_t code;
  std::string_view entry;
  int entries = 0;
  while (lines.next(code, entry)) {
    // Splits at the first operator: the name is before it, and the rest is passed as the
    // property's value, so each entry has to match its own rule with the code listed for it.
    const size_t op = entry.find_first_of("=~");
    ASSERT_NE(op, std::string_view::npos) << entry;
    EXPECT_EQ(rootPropertyCode(entry.substr(0, op), entry.substr(op + 1)), code) << entry;
    ++entries;
  }
  EXPECT_GT(entries, 0);
  EXPECT_EQ(rootPropertyCode(kAdbRootProperty, "1"), 5u);
  EXPECT_EQ(rootPropertyCode(kAdbRootProperty, "0"), 0u);
}

// A hiding module rewrites read-only properties in the property area after boot; their serials
// show the write. Properties never written, and settings that may change, show nothing.
TEST(RootHiding, ReadOnlyPropertiesRewrittenAfterBoot) {
  struct Case {
    const char* atBoot;
    const char* later;
    std::vector<std::pair<uint32_t, std::string>> traces;
  } cases[] = {
      {"ro.boot.verifiedbootstate=orange\nro.boot.flash.locked=0\n",
       "ro.boot.verifiedbootstate=green\nro.boot.flash.locked=0\n",
       {{9, "ro.boot.verifiedbootstate rewritten after boot"}}},
      {"ro.build.tags=release-keys\nro.debuggable=0\n", "ro.build.tags=release-keys\nro.debuggable=0\n", {}},
      {"persist.sys.usb.config=mtp\n", "persist.sys.usb.config=mtp,adb\n", {}},
      {"ro.debuggable=1\nro.secure=1\n", "ro.debuggable=0\nro.secure=0\n",
       {{5, "ro.secure=0"}, {9, "ro.debuggable rewritten after boot, ro.secure rewritten after boot"}}},
  };
  for (const Case& c : cases) {
    DeviceUnderTest device;
    ASSERT_TRUE(device.ready());
    device.setProperties(c.atBoot);
    platform::findProperty("ro.debuggable");  // the area as it stood at boot
    device.setProperties(c.later);
    EXPECT_EQ(tracesOf(findRootTraces()), c.traces) << c.later;
  }
}

std::string deviceText(const struct stat& status) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x:%02x", major(status.st_dev), minor(status.st_dev));
  return text;
}

// A system file whose mapping lies on the data partition's device; where system and data share
// one file system (this machine, the runtime's dalvik-cache) the device tells nothing.
TEST(RootHiding, SystemFilesServedFromTheDataPartition) {
  struct stat proc {}, root {};
  ASSERT_EQ(::stat("/proc", &proc), 0);
  ASSERT_EQ(::stat("/usr/lib", &root), 0);
  ASSERT_NE(proc.st_dev, root.st_dev);
  const std::string data = deviceText(proc), system = deviceText(root);
  const struct {
    const char* dataDirectory;
    std::string line;
    bool overlays;
  } cases[] = {
      {"/proc", "7f00-7f01 r--p 00000000 " + data + " 12 /usr/lib/os-release", true},
      {"/proc", "7f00-7f01 r-xp 00001000 " + data + " 12 /usr/lib/x86_64-linux-gnu/libc.so.6", true},
      {"/proc", "7f00-7f01 r--p 00000000 " + system + " 12 /usr/lib/os-release", false},
      {"/proc", "7f00-7f01 r--p 00000000 " + data + " 12 /proc/self/status", false},
      {"/proc", "7f00-7f01 rw-p 00000000 00:00 0", false},
      {"/tmp", "7f00-7f01 r--p 00000000 " + system + " 12 /usr/lib/os-release", false},
      {"/no/such/directory", "7f00-7f01 r--p 00000000 " + data + " 12 /usr/lib/os-release", false},
  };
  for (const auto& c : cases) {
    DataPartitionMappings overlays(c.dataDirectory);
    hook::Mapping mapping;
    ASSERT_TRUE(hook::parseMappingLine(c.line.data(), c.line.size(), mapping)) << c.line;
    EXPECT_EQ(overlays.overlays(mapping), c.overlays) << c.dataDirectory << ": " << c.line;
  }
}

// Under binary translation the hiding signs are off; the other root traces stay.
std::string translatedRootProblems() {
  DeviceUnderTest device;
  if (!device.ready()) return "no device";
  device.addFile("/system/xbin/su");
  device.setProperties("ro.debuggable=1\n");
  platform::findProperty("ro.debuggable");
  device.setProperties("ro.debuggable=0\n");
  platform::pretendTranslatedForTesting();
  const std::vector<std::pair<uint32_t, std::string>> expected = {{3, "/system/xbin/su"}};
  const auto traces = tracesOf(findRootTraces());
  if (traces == expected) return "ok";
  std::string seen;
  for (const auto& [code, text] : traces) seen += " [" + std::to_string(code) + " " + text + "]";
  return "traces:" + seen;
}

TEST(RootHidingDeathTest, OffUnderTranslation) { EXPECT_IN_CHILD(translatedRootProblems()); }

TEST(RootTraces, PropertiesNameWhatTheyFound) {
  // Traces are grouped by code: in the last case both code 5 properties share one text, adb root
  // first although ro.secure comes first in the input. adbRootOn follows service.adb.root alone;
  // ro.secure=0 has the same code but leaves it false.
  struct Case {
    const char* properties;
    std::vector<std::pair<uint32_t, std::string>> traces;
    bool adbRootOn;
  } cases[] = {
      {"", {}, false},
      {"ro.build.tags=release-keys\nro.secure=1\nservice.adb.root=0\npersist.sys.root_access=0\n", {}, false},
      {"ro.build.tags=test-keys\n", {{2, "ro.build.tags=test-keys"}}, false},
      {"ro.build.tags=dev-keys,test-keys\n", {{2, "ro.build.tags=dev-keys,test-keys"}}, false},
      {"service.adb.root=1\n", {{5, "service.adb.root=1"}}, true},
      {"ro.secure=0\n", {{5, "ro.secure=0"}}, false},
      {"persist.sys.root_access=3\n", {{5, "persist.sys.root_access=3"}}, false},
      {"ro.secure=0\nservice.adb.root=1\nro.build.tags=test-keys\n",
       {{2, "ro.build.tags=test-keys"}, {5, "service.adb.root=1, ro.secure=0"}}, true},
  };
  for (const Case& c : cases) {
    DeviceUnderTest device;
    ASSERT_TRUE(device.ready());
    device.setProperties(c.properties);
    const RootFindings findings = findRootTraces();
    EXPECT_EQ(tracesOf(findings), c.traces) << c.properties;
    EXPECT_EQ(findings.adbRootOn, c.adbRootOn) << c.properties;
  }
}

// Superuser binaries count in the Android places only: this machine's own /bin/su and
// /usr/bin/su (the tests run as root on Debian) are no finding.
TEST(RootTraces, FilesInAndroidPlacesOnly) {
  // The order in a text does not follow the order of adding: /data/adb/magisk.db is added first
  // but named after /sbin/.magisk. The latter exists here through a file inside it and is named as
  // the directory.
  struct Case {
    std::vector<const char*> files;
    std::vector<std::pair<uint32_t, std::string>> traces;
  } cases[] = {
      {{}, {}},
      {{"/bin/su", "/usr/bin/su", "/usr/local/bin/su"}, {}},
      {{"/system/xbin/su"}, {{3, "/system/xbin/su"}}},
      {{"/sbin/su", "/system/app/Superuser.apk"}, {{3, "/sbin/su, /system/app/Superuser.apk"}}},
      {{"/data/adb/magisk.db", "/sbin/.magisk/busybox"}, {{6, "/sbin/.magisk, /data/adb/magisk.db"}}},
      {{"/data/adb/ksud", "/data/adb/modules/demo/module.prop"}, {{6, "/data/adb/modules"}, {33, "/data/adb/ksud"}}},
  };
  for (const Case& c : cases) {
    DeviceUnderTest device;
    ASSERT_TRUE(device.ready());
    for (const char* file : c.files) device.addFile(file);
    EXPECT_EQ(tracesOf(findRootTraces()), c.traces) << (c.files.empty() ? "clean" : c.files[0]);
  }
}

TEST(RootTraces, ThisMachineAsItStandsShowsNone) {
  RootFindings findings = findRootTraces();
  EXPECT_EQ(tracesOf(findings), (std::vector<std::pair<uint32_t, std::string>>{}));
  EXPECT_FALSE(findings.adbRootOn);
}

TEST(RootTraces, MountsAndMappingsOfTheProcess) {
  DeviceUnderTest device;
  ASSERT_TRUE(device.ready());
  std::filesystem::create_directories(device.root() + "/proc/self");
  std::filesystem::copy_file(kData + "/mounts.kernelsu", device.root() + "/proc/self/mounts");
  // maps.zygisk has two matching lines, as the rule test shows, but the text names one path, so a
  // repeat is not listed again.
  std::filesystem::copy_file(kData + "/maps.zygisk", device.root() + "/proc/self/maps");
  EXPECT_EQ(tracesOf(findRootTraces()),
            (std::vector<std::pair<uint32_t, std::string>>{
                {33, "mount KSU on /system, mount KSU on /vendor"},
                {6, "mapping /dev/.magisk/zygisk/libzygisk.so"},
            }));
}

// Texts name the first traces up to a bound, and always the first one.
TEST(RootTraces, TextsStayBounded) {
  DeviceUnderTest device;
  ASSERT_TRUE(device.ready());
  const std::string prefix = "7a1d000000-7a1d010000 r-xp 00000000 00:05 5678 ";
  std::string maps;
  // Entries m0 to m9 take 45 characters each and later ones 46, plus 2 for each separator. Ten
  // make 468, and an eleventh would bring 516, so a text cut after the last whole entry still lies
  // between 400 and 512.
  for (int i = 0; i < 100; ++i) maps += prefix + "/data/adb/modules/m" + std::to_string(i) + "/zygisk/x86_64.so\n";
  device.addFile("/proc/self/maps", maps);
  std::vector<RootTrace> traces = findRootTraces().traces;
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0].text.rfind("mapping /data/adb/modules/m0/zygisk/x86_64.so, mapping /data/adb/modules/m1/", 0), 0u);
  EXPECT_LE(traces[0].text.size(), 512u);
  EXPECT_GT(traces[0].text.size(), 400u);

  // One entry of 625 characters (8 for "mapping ", 17 for the directory, 600 for the name) exceeds
  // the bound by itself: it is cut to 512, not dropped.
  device.addFile("/proc/self/maps", prefix + "/data/adb/zygisk/" + std::string(600, 'x') + "\n");
  traces = findRootTraces().traces;
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0].text.size(), 512u);
}

TEST(RootTraces, SuperuserPackagesOnlyWithThePackageQueryBit) {
  DeviceUnderTest device;
  ASSERT_TRUE(device.ready());
  testing::FakeHost host;
  host.setPackageInstalled("eu.chainfire.supersu");
  // Every other bit is set, so the missing package bit alone explains the silence.
  setPrivacyFlags(~privacy::kPackageQuery);
  EXPECT_TRUE(findRootTraces().traces.empty());
  EXPECT_EQ(host.packageQueries(), 0) << "no package query without the bit";

  setPrivacyFlags(privacy::kPackageQuery);
  EXPECT_EQ(tracesOf(findRootTraces()),
            (std::vector<std::pair<uint32_t, std::string>>{{3, "package eu.chainfire.supersu"}}));
  const std::string packages = rootMaterial().packages;
  EXPECT_EQ(host.packageQueries(), std::count(packages.begin(), packages.end(), '\n'));
  setPrivacyFlags(0);
}

// Runs the watcher on a thread of the test's own, so that its end can be seen.
class WatcherRun {
 public:
  // Members are initialised in the order of their declaration, so the promise and the future exist
  // before the thread, declared last, can use them. Moving thread_ up would let the watcher's
  // thread touch an unbuilt promise.
  WatcherRun() : ended_(done_.get_future()), thread_([this] {
      runRootWatcher();
      done_.set_value();
    }) {}
  ~WatcherRun() {
    if (thread_.joinable()) thread_.join();
  }
  bool endsWithin(std::chrono::milliseconds limit) { return ended_.wait_for(limit) == std::future_status::ready; }

 private:
  std::promise<void> done_;
  std::future<void> ended_;
  std::thread thread_;
};

TEST(RootWatcher, ReportsTheSwitchToRootOnceAndEnds) {
  const std::vector<RecordedEvents::Event> once = {{EVENT_ROOT, 5, "service.adb.root=1"}};
  for (const char* before : {"service.adb.root=0\n", ""}) {
    DeviceUnderTest device;
    ASSERT_TRUE(device.ready());
    device.setProperties(before);
    RecordedEvents recorded;
    // Declared last, so destroyed first: its destructor joins the watcher before the recorder and
    // the device it uses go away. If the watcher did not end, that join would block.
    WatcherRun watcher;
    device.setProperties(std::string(before) + "sys.usb.state=mtp,adb\n");
    EXPECT_FALSE(watcher.endsWithin(std::chrono::milliseconds(200))) << "another property changed";
    device.setProperties("service.adb.root=1\n");
    ASSERT_TRUE(watcher.endsWithin(std::chrono::seconds(10))) << before;
    device.setProperties("service.adb.root=0\n");
    device.setProperties("service.adb.root=1\n");
    EXPECT_EQ(recorded.events(), once) << before;
  }
}

// While the setting does not exist, changes of other properties do not wake the watcher: it
// looks for the setting after pauses of 1 s, 2 s, 4 s ... (counted through the stand-in's
// lookups), and reports it once it appears.
TEST(RootWatcher, BacksOffWhileTheSettingDoesNotExist) {
  DeviceUnderTest device;
  ASSERT_TRUE(device.ready());
  device.setProperties("ro.debuggable=1\n");
  RecordedEvents recorded;
  const unsigned before = platform::propertyLookups(kAdbRootProperty);
  WatcherRun watcher;
  const auto start = std::chrono::steady_clock::now();
  for (int change = 0; change < 30; ++change) {
    device.setProperties("ro.debuggable=1\nsys.usb.state=" + std::string(static_cast<size_t>(change % 3 + 1), 'x') +
                         std::to_string(change) + "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto churned = std::chrono::steady_clock::now() - start;
  const unsigned lookups = platform::propertyLookups(kAdbRootProperty) - before;
  // At 0 s and 1 s, and 3 s on a slow machine.
  EXPECT_LE(lookups, churned < std::chrono::seconds(3) ? 2u : 3u) << "30 changes of another property";
  device.setProperties("ro.debuggable=1\nservice.adb.root=1\n");
  ASSERT_TRUE(watcher.endsWithin(std::chrono::seconds(15)));
  const std::vector<RecordedEvents::Event> once = {{EVENT_ROOT, 5, "service.adb.root=1"}};
  EXPECT_EQ(recorded.events(), once);
}

// A build that is not debuggable never runs the bridge as root: no watcher starts, and the
// coverage says why.
TEST(RootChecks, NoWatcherWhereTheBuildIsNotDebuggable) {
  for (const char* properties : {"ro.debuggable=0\nservice.adb.root=0\n", "service.adb.root=0\n"}) {
    DeviceUnderTest device;
    ASSERT_TRUE(device.ready());
    device.setProperties(properties);
    static RecordedEvents& recorded = *new RecordedEvents();
    runRootChecks();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(threadsNamed(kRootWatcherThreadName), 0) << properties;
    CoverageEntry coverage;
    ASSERT_TRUE(coverageOf(kRootWatcherCoverage, coverage));
    EXPECT_EQ(coverage.state, Coverage::Unsupported);
    EXPECT_TRUE(recorded.events().empty());
  }
}

// The first pass of a clean debuggable device reports nothing and leaves the watcher waiting on
// a thread of its own, which reports the switch once and ends; the watcher is started once per
// process.
TEST(RootChecks, FirstPassLeavesTheWatcherWhichEndsAfterItsReport) {
  DeviceUnderTest device;
  ASSERT_TRUE(device.ready());
  device.setProperties("ro.debuggable=1\nservice.adb.root=0\nro.build.tags=release-keys\n");
  // The watcher thread is detached: nothing orders its last touch of the recorder before the end
  // of this test, so the recorder is never destroyed.
  static RecordedEvents& recorded = *new RecordedEvents();
  runRootChecks();
  ASSERT_TRUE(eventually([] { return threadsNamed(kRootWatcherThreadName) == 1; }));
  EXPECT_TRUE(recorded.events().empty());

  device.setProperties("ro.debuggable=1\nservice.adb.root=1\nro.build.tags=release-keys\n");
  ASSERT_TRUE(eventually([] { return threadsNamed(kRootWatcherThreadName) == 0; }));
  const std::vector<RecordedEvents::Event> once = {{EVENT_ROOT, 5, "service.adb.root=1"}};
  EXPECT_EQ(recorded.events(), once);

  device.setProperties("service.adb.root=0\n");
  runRootChecks();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(threadsNamed(kRootWatcherThreadName), 0);
  EXPECT_EQ(recorded.events(), once);
}

}  // namespace
}  // namespace risk

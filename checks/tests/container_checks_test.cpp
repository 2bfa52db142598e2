#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "checks/code_names.h"
#include "checks/container_checks.h"
#include "checks/container_material.h"
#include "checks/mapped_files.h"
#include "checks/tests/check_fixtures.h"
#include "events/risk_event.h"

namespace risk {
namespace {

using testing::DeviceRoot;
using testing::EventRecorder;
using testing::PropertyFile;
using testing::SeenEvent;
using testing::TempDirectory;

// The package the checks are told is their own. The literal paths in the data directory cases end
// with the same name, so the two have to change together.
const char kApp[] = "com.qv.risk.testapp";

// Gives null for a code without a name; the sign test relies on that to catch a sign whose product
// is not in the name table.
const char* productName(uint32_t code) {
  const ShortNameTable names = containerProductNames();
  for (size_t i = 0; i < names.count; ++i) {
    if (names.entries[i].code == code) return names.entries[i].name;
  }
  return nullptr;
}

// The events are returned as copies, so they outlive the recorder, which stops receiving when this
// function returns.
std::vector<SeenEvent> dataDirectoryFindings(const std::string& package, const std::string& dataDirectory) {
  EventRecorder recorder;
  checkDataDirectory(package, dataDirectory);
  return recorder.ofType(EVENT_CONTAINER);
}

// Every product has a short name and a code of its range, and every sign reports a product.
TEST(ContainerMaterial, CodesAndNamesAgree) {
  const ShortNameTable names = containerProductNames();
  std::set<uint32_t> codes;
  for (size_t i = 0; i < names.count; ++i) {
    const uint32_t code = names.entries[i].code;
    EXPECT_EQ(names.entries[i].type, EVENT_CONTAINER);
    // Code 9 is left out on purpose: it reports a parent directory that can be listed, which
    // points to no particular product.
    EXPECT_TRUE((code >= 3 && code <= 8) || (code >= 10 && code <= 25)) << code;
    EXPECT_TRUE(codes.insert(code).second) << "one name per code: " << code;
  }
  // Codes 3 to 8 are 6 and 10 to 25 are 16, together 22. As each code was already checked for
  // range and for being new, a full set means that none is missing.
  EXPECT_EQ(codes.size(), 22u) << "codes 3-8 and 10-25";
  const ContainerSignTable signs = containerSigns();
  for (size_t i = 0; i < signs.count; ++i) EXPECT_NE(productName(signs.entries[i].code), nullptr) << signs.entries[i].text;
  const RuntimeSignTable runtime = androidContainerRuntimeSigns();
  // Every runtime sign shares code 10; the runtime's name appears only in the event text.
  for (size_t i = 0; i < runtime.count; ++i) EXPECT_EQ(runtime.entries[i].code, 10u) << runtime.entries[i].text;
}

// Each container app's package, as the data directory's owner or as an app directory, is found;
// the application's own package is not a sign.
TEST(ContainerDataDirectory, FindsEveryContainerPackageInThePath) {
  const ContainerSignTable signs = containerSigns();
  for (size_t i = 0; i < signs.count; ++i) {
    const ContainerSign& sign = signs.entries[i];
    if (sign.kind != ContainerSignKind::AppPackage) continue;
    // The package stands in the middle of the path and "parallel/0" is not one of the nested data
    // roots, so the single event has to come from the package name.
    const std::string path = std::string("/data/user/0/") + sign.text + "/parallel/0/" + kApp;
    const auto events = dataDirectoryFindings(kApp, path);
    ASSERT_EQ(events.size(), 1u) << path;
    EXPECT_EQ(events[0].code, sign.code) << path;
    EXPECT_EQ(events[0].text, std::string("container package ") + sign.text + " in the data directory " + path);
    // The same package passed as the application's own must give nothing, or a container app that
    // runs this check would report itself.
    EXPECT_TRUE(dataDirectoryFindings(sign.text, std::string("/data/user/0/") + sign.text).empty())
        << "the container app itself: " << sign.text;
  }
}

// The first four paths are ordinary places for an application's data: the per-user, the old, the
// device-protected and the adopted-storage directory. In the others the path nests a second data
// root. A known package in front of it decides the code (5 for io.va.exposed); otherwise the
// directory around the nested root does, 20 for blackbox/ and 10 for the rest.
TEST(ContainerDataDirectory, FindsGuestsNestedDataRoots) {
  struct Case {
    std::string path;
    // Signed, unlike the event codes, so that -1 can stand for no event; it is cast back before
    // the comparison.
    int code;  // -1: nothing
    std::string text;
  } cases[] = {
      {"/data/user/0/com.qv.risk.testapp", -1, ""},
      {"/data/data/com.qv.risk.testapp/", -1, ""},
      {"/data/user_de/10/com.qv.risk.testapp", -1, ""},
      {"/mnt/expand/0f3c/user/0/com.qv.risk.testapp", -1, ""},
      {"/data/user/0/io.va.exposed/virtual/data/user/0/com.qv.risk.testapp", 5,
       "container package io.va.exposed in the data directory "},
      {"/data/data/io.va.exposed64-2/virtual/data/user/0/com.qv.risk.testapp", 5, "container package io.va.exposed64"},
      {"/data/user/0/com.unknown.host/virtual/data/user/0/com.qv.risk.testapp", 10, "nests a data root under virtual/"},
      {"/data/user/0/com.unknown.host/blackbox/data/user/0/com.qv.risk.testapp", 20,
       "nests a data root under blackbox/"},
      {"/data/user/0/com.unknown.host/guests/data/data/com.qv.risk.testapp", 10, "nests the data root /data/data/"},
      {"/storage/emulated/0/data/user_de/0/com.qv.risk.testapp", 10, "nests the data root /data/user_de/"},
  };
  for (const Case& c : cases) {
    const auto events = dataDirectoryFindings(kApp, c.path);
    if (c.code < 0) {
      EXPECT_TRUE(events.empty()) << c.path << ": " << (events.empty() ? "" : events[0].text);
      continue;
    }
    // One event even where a path holds both signs: io.va.exposed followed by virtual/data/user/0
    // is reported for the package alone.
    ASSERT_EQ(events.size(), 1u) << c.path;
    EXPECT_EQ(events[0].code, static_cast<uint32_t>(c.code)) << c.path;
    EXPECT_NE(events[0].text.find(c.text), std::string::npos) << events[0].text;
  }
}

// A parent directory of the data directory that can be listed is a broken sandbox; a chain of
// parents that only let the application pass is not.
TEST(ContainerDataDirectory, ReportsTheNearestParentThatCanBeListed) {
  TempDirectory root;
  ::chmod(root.path().c_str(), 0755);
  const std::string data = root.path() + "/user/0/" + kApp;
  std::filesystem::create_directories(data);
  {
    // The trailing slash must not make the data directory count as its own parent. The parents
    // above can be listed too, yet only the nearest, user/0, is reported.
    const auto events = dataDirectoryFindings(kApp, data + "/");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 9u);
    EXPECT_EQ(events[0].text, "parent directory " + root.path() + "/user/0 of the data directory can be listed");
  }
  // Root may list a directory whatever its mode, so the modes below mean something only to another
  // user, and turning into one needs root. The part above has already run when this skips.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  // As on a device: every parent allows passing, none listing (the top-level temporary
  // directory is not looked at); then the nearest one lets everyone list it.
  for (const std::string parent : {"", "/user", "/user/0"}) ::chmod((root.path() + parent).c_str(), 0711);
  // Mode 0711 lets others pass but not list, so the first round expects no event. The second opens
  // only user/0 with 0755 and expects exactly one.
  for (const int expected : {0, 1}) {
    if (expected == 1) ::chmod((root.path() + "/user/0").c_str(), 0755);
    // The child has its own copy of memory, so a recorder filled there is lost with it. Only the
    // number of events comes back, as the exit status. A failed change of user (125) or an
    // abnormal end (-1) equals neither expected value.
    const int found = testing::runAsNobody([&] {
      EventRecorder recorder;
      checkDataDirectory(kApp, data);
      return static_cast<int>(recorder.ofType(EVENT_CONTAINER).size());
    });
    EXPECT_EQ(found, expected);
  }
}

// The kernel's " (deleted)" mark is cut off, a bracketed name such as [anon:...] is not a file and
// gives "", and spaces inside a path are kept.
TEST(MappedFiles, PathOfATableLine) {
  struct Case {
    const char* line;
    const char* path;
  } cases[] = {
      {"7f00a000-7f00b000 r--p 00000000 fd:01 1234  /data/app/com.a-1/base.apk", "/data/app/com.a-1/base.apk"},
      {"7f00a000-7f00b000 r-xp 00000000 fd:01 1234  /system/lib64/libc.so (deleted)", "/system/lib64/libc.so"},
      {"7f00a000-7f00b000 rw-p 00000000 00:00 0     [anon:dalvik-main space]", ""},
      {"7f00a000-7f00b000 rw-p 00000000 00:00 0", ""},
      {"7f00a000-7f00b000 r--p 00000000 fd:01 99    /data/a dir/with spaces.so", "/data/a dir/with spaces.so"},
  };
  for (const Case& c : cases) EXPECT_EQ(mappedPathOf(c.line), c.path) << c.line;
}

// Real mappings of this process: a container app's package file and an engine's library.
TEST(ContainerMappedFiles, FindsContainerFilesMappedIntoTheProcess) {
  TempDirectory directory;
  struct Case {
    std::string file;
    uint32_t code;
    std::string text;
  } cases[] = {
      {"data/app/~~Yk2x==/io.va.exposed-Xb8h==/base.apk", 5, "container package io.va.exposed in the mapped file "},
      {"data/data/com.vmos.pro/osimg/r/ot01/system/framework/framework.jar", 16, "container package com.vmos.pro"},
      {"data/app/io.virtualapp-1/lib/arm64/libva++.so", 10, "container library libva++.so mapped from "},
  };
  for (const Case& c : cases) {
    // The content is only filler of 4096 bytes; the signs lie in the path under which the file is
    // mapped.
    const std::string path = directory.write(c.file, std::string(4096, 'x'));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A mapping keeps its own hold on the file, so it stays in the process's table after the
    // descriptor is closed.
    void* mapping = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(mapping, MAP_FAILED);
    // Declared outside the recorder's scope so that the file can be unmapped before the
    // assertions. A failed ASSERT leaves the test at once and would otherwise leave the mapping
    // for the tests that follow.
    std::vector<SeenEvent> events;
    {
      EventRecorder recorder;
      checkMappedFiles(kApp);
      events = recorder.ofType(EVENT_CONTAINER);
    }
    ::munmap(mapping, 4096);
    ASSERT_EQ(events.size(), 1u) << c.file;
    EXPECT_EQ(events[0].code, c.code) << c.file;
    // The text has to begin with the expected words; the full path, which holds the random
    // directory name, is looked for separately.
    EXPECT_EQ(events[0].text.find(c.text), 0u) << events[0].text;
    EXPECT_NE(events[0].text.find(path), std::string::npos) << events[0].text;
  }
  // The files still exist on disk here, so an empty result shows that the check goes by what is
  // mapped.
  EventRecorder recorder;
  checkMappedFiles(kApp);
  EXPECT_TRUE(recorder.ofType(EVENT_CONTAINER).empty()) << "nothing left mapped";
}

// The application's own package files are no sign, even when its package is a container's.
TEST(ContainerMappedFiles, TheApplicationsOwnFilesAreNoSign) {
  TempDirectory directory;
  const std::string path = directory.write("data/app/io.va.exposed-1/base.apk", std::string(4096, 'x'));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  void* mapping = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(mapping, MAP_FAILED);
  EventRecorder recorder;
  // The same kind of path gives code 5 in the test above; here the package passed in is the one in
  // the path, so nothing may be reported.
  checkMappedFiles("io.va.exposed");
  ::munmap(mapping, 4096);
  EXPECT_TRUE(recorder.ofType(EVENT_CONTAINER).empty());
}

std::vector<SeenEvent> runtimeFindings() {
  EventRecorder recorder;
  checkAndroidContainerRuntime();
  return recorder.ofType(EVENT_CONTAINER);
}

// This machine runs the tests in a Linux container: that alone is not an Android container
// runtime.
TEST(AndroidContainerRuntime, ThisMachinesOwnContainerIsNotOne) {
  // Only the properties are replaced, by an empty set; no device root is set, so files are looked
  // up on the real machine. The test holds with or without a Linux container, and the recorded
  // sign tells which it was.
  PropertyFile noProperties("");
  const std::string sign = linuxContainerSign();
  ::testing::Test::RecordProperty("linux_container_sign", sign.empty() ? "none" : sign);
  EXPECT_TRUE(runtimeFindings().empty()) << "Linux container sign: " << sign;
}

// A named runtime is found by one file or one property, and redroid's two properties still give
// one event, for the first. The general case needs a Linux container sign together with both
// build.prop and binder, so leaving out either half gives nothing. A property counts by its name:
// the value "redroid" under another name is no sign.
TEST(AndroidContainerRuntime, NamedRuntimesAndAndroidInALinuxContainer) {
  struct Case {
    const char* name;
    std::vector<const char*> files;  // under the device root
    const char* properties;
    const char* text;  // null: nothing
  } cases[] = {
      {"anbox's daemon", {"/system/bin/anboxd"}, "", "Android container runtime anbox: /system/bin/anboxd"},
      {"anbox's bridge", {"/dev/anbox_bridge"}, "", "Android container runtime anbox: /dev/anbox_bridge"},
      {"waydroid's property file", {"/vendor/waydroid.prop"}, "", "Android container runtime waydroid: /vendor/waydroid.prop"},
      {"waydroid's properties", {}, "waydroid.tools_version=1.4.2\n",
       "Android container runtime waydroid: property waydroid.tools_version=1.4.2"},
      {"redroid's boot properties", {}, "ro.boot.redroid_width=720\nro.boot.redroid_height=1280\n",
       "Android container runtime redroid: property ro.boot.redroid_width=720"},
      {"Android in a Linux container", {"/.dockerenv", "/system/build.prop", "/dev/binder"}, "",
       "Android system (/system/build.prop, /dev/binder) in a Linux container: /.dockerenv (docker)"},
      {"a Linux container without Android", {"/.dockerenv"}, "", nullptr},
      {"half an Android system", {"/.dockerenv", "/system/build.prop"}, "", nullptr},
      {"a property of another name", {}, "ro.boot.hardware=redroid\n", nullptr},
  };
  for (const Case& c : cases) {
    // A new root and property file for each case, so that nothing from one case is found in the
    // next. Both have to be alive while the check runs.
    DeviceRoot root;
    // The leading slash has to go: joining a filesystem path with an absolute one discards the
    // left side, and the file would be written to the machine's real directories.
    for (const char* file : c.files) root.write(std::string(file).substr(1), "");
    PropertyFile properties(c.properties);
    const auto events = runtimeFindings();
    if (c.text == nullptr) {
      // The message is built only when the expectation fails, that is when there is an event, so
      // events[0] exists.
      EXPECT_TRUE(events.empty()) << c.name << ": " << events[0].text;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].code, 10u) << c.name;
    EXPECT_EQ(events[0].text, c.text) << c.name;
  }
}

}  // namespace
}  // namespace risk

// The library-and-class scan: what one mapping or loaded library shows, and the whole scan
// against a fake host, a fixture root and this process's real mappings and libraries.
#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "checks/check_steps.h"
#include "checks/code_names.h"
#include "checks/hook_frameworks.h"
#include "checks/injection_watch.h"
#include "checks/library_scan.h"
#include "checks/material_lines.h"
#include "checks/tests/device_under_test.h"
#include "checks/tests/injection_test_support.h"
#include "hook/mappings.h"
#include "hostapi/privacy_flags.h"
#include "hostapi/silent_host_bridge.h"

namespace risk {
namespace {

using testing::InjectionFixture;

uint32_t codeOfLine(const std::string& line) {
  hook::Mapping mapping;
  if (!hook::parseMappingLine(line.data(), line.size(), mapping)) return 0xffffffff;
  return mappingCode(mapping);
}

TEST(HookSigns, WhatAMappingShows) {
  struct Case {
    const char* line;
    uint32_t code;
  } const cases[] = {
      {"7f00-7f01 rwxp 00000000 fd:01 42 /usr/lib/x86_64-linux-gnu/libc.so.6", kWritableSystemCode},
      {"7f00-7f01 rwxp 00000000 fd:01 42 /lib/aarch64-linux-gnu/libc.so.6 (deleted)", kWritableSystemCode},
      {"7f00-7f01 r-xp 00000000 fd:01 42 /usr/lib/x86_64-linux-gnu/libc.so.6", 0},
      {"7f00-7f01 rw-p 00000000 fd:01 42 /usr/lib/x86_64-linux-gnu/libc.so.6", 0},
      {"7f00-7f01 rwxp 00000000 00:00 0 ", 0},                  // the JIT's code: anonymous
      {"7f00-7f01 rwxp 00000000 fd:01 42 /tmp/libx.so", 0},     // writable code, but not the system's
      {"7f00-7f01 r--p 00000000 fd:01 42 /system/framework/XposedBridge.jar", 32},
      {"7f00-7f01 r-xp 00000000 fd:01 42 /data/app/x/lib/arm64/libriru_edxp.so", 33},  // before riru
      {"7f00-7f01 r-xp 00000000 fd:01 42 /data/adb/modules/riru-core/lib64/libriru.so", 39},
      {"7f00-7f01 r-xp 00000000 fd:01 42 /data/adb/lspd/bin/liblspd.so", 34},
      {"7f00-7f01 r-xp 00000000 fd:01 42 /data/local/tmp/re.frida.server/frida-agent-64.so", 36},
      {"7f00-7f01 r--s 00000000 fd:01 42 /data/app/x/lib/arm64/libsubstrate-dvm.so", 35},
      {"7f00-7f01 r-xp 00000000 fd:01 42 /data/app/x/lib/arm64/libepicgames.so", 0},
      {"7f00-7f01 r-xp 00000000 fd:01 42 /storage/emulated/0/Download/libpayload.so", kSharedStorageCode},
      {"7f00-7f01 r-xp 00000000 fd:01 42 /sdcard/libpayload.so", kSharedStorageCode},
      {"7f00-7f01 r--p 00000000 fd:01 42 /sdcard/notes.txt", 0},  // shared storage, but not code
      {"7f00-7f01 r-xp 00000000 fd:01 42 /storage/../data/libx.so", 0},
      {"7f00-7f01 r-xp 00000000 00:00 0 [vdso]", 0},
      // The agent as its injector maps it: a memory file named as its library.
      {"7f00-7f01 r-xp 00000000 00:01 2051 /memfd:frida-agent-64.so (deleted)", 36},
      {"7f00-7f01 r--p 00000000 00:01 2051 /memfd:frida-agent-32.so", 36},
      {"7f00-7f01 r-xp 00000000 00:01 2051 /memfd:jit-cache (deleted)", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(codeOfLine(c.line), c.code) << c.line;
}

TEST(HookSigns, AHookingLibraryOutsideTheSystemPartitions) {
  struct Case {
    const char* path;
    uint32_t code;
  } const cases[] = {
      {"/data/app/x/lib/arm64/libsandhook.so", 42},
      {"/data/app/x/lib/arm64/libsandhook-native.so", 42},
      {"/data/local/tmp/libfrida-gadget.so", 36},
      {"/data/local/tmp/frida-agent-64.so", 36},
      {"/data/app/x/lib/arm64/libepic.so", 43},
      {"/data/app/x/lib/arm64/libepicgames.so", 0},  // a whole name, not a beginning
      {"/data/app/x/lib/arm64/libxposed_art.so", 32},
      {"/usr/lib/x86_64-linux-gnu/libdobby.so", 0},  // the system's own
      {"/data/app/x/lib/arm64/libc.so", 0},
      {"libwhale.so", 45},
      {"/memfd:frida-agent-64.so (deleted)", 36},
      {"/memfd:libsandhook.so", 42},
      {"/memfd:jit-cache (deleted)", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(hookingLibraryCode(c.path), c.code) << c.path;
}

// Every code the material reports has its short name, and every named code is reported by some
// entry of the material or is a route a check reports by itself.
TEST(HookSigns, EveryCodeOfTheMaterialHasItsShortName) {
  std::set<uint32_t> reported = {kInjectedCode, kWritableSystemCode};
  const HookFrameworkMaterial& material = hookFrameworkMaterial();
  for (const char* table : {material.packages, material.markerFiles, material.mappedFiles, material.libraries,
                            material.classes, material.sharedStorage, material.patchedFunctions,
                            material.agentThreads, material.agentDescriptors, material.runtimeCode}) {
    uint32_t code;
    std::string_view entry;
    for (MaterialLines lines(table); lines.next(code, entry);) {
      EXPECT_FALSE(entry.empty());
      reported.insert(code);
    }
  }
  std::set<uint32_t> named;
  const ShortNameTable names = hookFrameworkNames();
  for (size_t i = 0; i < names.count; ++i) {
    EXPECT_EQ(names.entries[i].type, 5u);
    EXPECT_GE(names.entries[i].code, 32u);
    EXPECT_LE(names.entries[i].code, 67u);
    EXPECT_TRUE(named.insert(names.entries[i].code).second) << "two names for " << names.entries[i].code;
    EXPECT_STREQ(frameworkShortName(5, names.entries[i].code), names.entries[i].name);
  }
  EXPECT_EQ(reported, named);
}

// Answers package and class queries from sets, counting them.
class FrameworkHost : public SilentHostBridge {
 public:
  std::set<std::string> packages;
  std::set<std::string> classes;
  std::atomic<int> packageQueries{0};
  std::atomic<int> classQueries{0};

  bool attachThread(bool& attachedHere) override {
    attachedHere = false;
    return true;
  }

  HostAnswer packageInstalled(const std::string& name) override {
    ++packageQueries;
    return packages.count(name) != 0 ? HostAnswer::Yes : HostAnswer::No;
  }
  HostAnswer classPresent(const std::string& name) override {
    ++classQueries;
    return classes.count(name) != 0 ? HostAnswer::Yes : HostAnswer::No;
  }
};

std::string libcPath() {
  std::string path;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (std::strstr(name, "/libc.so") == nullptr) return 0;
        static_cast<std::string*>(data)->assign(name);
        return 1;
      },
      &path);
  return path;
}

std::vector<std::string> hookEvents(testing::RecordedEvents& events) {
  std::vector<std::string> found;
  for (const auto& [type, code, message] : events.events()) {
    if (type == 5) found.push_back(std::to_string(code) + " " + message);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += " [" + line + "]";
  return text;
}

// Waits (bounded) until `events` holds `count` hook events: the scan's second half reports from
// its own thread.
std::vector<std::string> awaitHookEvents(testing::RecordedEvents& events, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (hookEvents(events).size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return hookEvents(events);
}

// In a forked process: the scan arms the watch, and the writable system mapping it is shown
// stays for the process's life.
std::string scanProblems() {
  testing::DeviceUnderTest device;
  if (!device.ready()) return "no device";
  std::string problems;
  FrameworkHost host;
  host.packages = {"com.guoshi.httpcanary"};
  host.classes = {"de.robv.android.xposed.XposedBridge"};
  installHostBridge(&host);
  testing::RecordedEvents events;

  // Bit 512 clear: no package query at all; the rest is found, by both halves.
  setPrivacyFlags(~privacy::kPackageQuery);
  device.addFile("/system/framework/XposedBridge.jar");
  const std::string libc = libcPath();
  const InjectionFixture fixture(CHECKS_INJECTION_FIXTURE);
  const std::string sandhook = InjectionFixture::copyTo(device.root() + "/opt/hooks/libsandhook.so");
  if (libc.empty() || !fixture.loaded() || !fixture.mapWritableCode(libc) || !InjectionFixture(sandhook).loaded()) {
    return "fixture not ready";
  }
  if (injectionArmed()) problems += " armed before the scan;";
  runLibraryAndClassScan();
  if (!injectionArmed()) problems += " not armed by the scan;";
  const std::string real = std::filesystem::canonical(sandhook).string();
  const std::vector<std::string> expected = {
      "32 class de.robv.android.xposed.XposedBridge",
      "40 writable executable mapping of " + std::filesystem::canonical(libc).string(),
      "42 library " + sandhook,
      "42 mapped file " + real,
      "50 file /system/framework/XposedBridge.jar",
  };
  if (awaitHookEvents(events, expected.size()) != expected) {
    problems += " without the bit:" + joined(hookEvents(events)) + ";";
  }
  if (host.packageQueries != 0) problems += " package queries without the bit;";
  const std::string classes = hookFrameworkMaterial().classes;
  if (host.classQueries != std::count(classes.begin(), classes.end(), '\n')) problems += " class queries;";

  // With the bit: each tool's package is asked for; the installed one is reported.
  setPrivacyFlags(privacy::kPackageQuery);
  scanJavaAndMappings();
  const std::string packages = hookFrameworkMaterial().packages;
  if (host.packageQueries != std::count(packages.begin(), packages.end(), '\n')) problems += " package queries;";
  const std::vector<std::string> all = hookEvents(events);
  if (std::count(all.begin(), all.end(), "37 package com.guoshi.httpcanary") != 1) {
    problems += " the tool's package:" + joined(all) + ";";
  }
  setPrivacyFlags(0);
  installHostBridge(nullptr);
  return problems.empty() ? "ok" : problems;
}

TEST(LibraryScanDeathTest, FindsPackagesMarkersMappingsLibrariesAndClasses) { EXPECT_IN_CHILD(scanProblems()); }

}  // namespace
}  // namespace risk

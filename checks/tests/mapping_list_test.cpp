// The mapping list of the first pass: read once, by a check thread, for the root checks, the
// library scan's mappings and the container checks. The list a fixture root stands in with is a
// FIFO: an open of it blocks until the test writes, so the creating thread cannot have opened it
// when the start sequence returns, and inotify counts the opens.
#include "checks/mapping_list.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "checks/check_threads.h"
#include "checks/environment_checks.h"
#include "checks/tests/device_under_test.h"
#include "checks/tests/injection_test_support.h"
#include "hostapi/runtime_context.h"

namespace risk {
namespace {

using testing::DeviceUnderTest;
using testing::RecordedEvents;

constexpr char kList[] =
    "5581a0000000-5581a0001000 r--p 00000000 fd:01 11 /data/app/com.qv.risk.testapp-1/base.apk\n"
    "7a1d000000-7a1d010000 r-xp 00000000 fd:01 12 /dev/.magisk/zygisk/libzygisk.so\n"
    "7a1e000000-7a1e010000 r-xp 00000000 fd:01 13 /data/local/tmp/re.frida.server/frida-agent-64.so\n"
    "7a1f000000-7a1f010000 r--p 00000000 fd:01 14 /data/app/io.va.exposed-1/base.apk\n"
    "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0 [stack]";  // the last line without its end

// Writes `text` to the FIFO once a reader has opened it, within `limit`.
bool feedFifo(const std::string& fifo, const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int fd = -1;
  while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

int opensSeen(int notify) {
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t count; (count = ::read(notify, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + count;) {
      const auto* event = reinterpret_cast<inotify_event*>(at);
      opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
      at += sizeof(inotify_event) + event->len;
    }
  }
  return opens;
}

std::vector<std::string> listFindings(RecordedEvents& events) {
  std::vector<std::string> found;
  for (const auto& [type, code, text] : events.events()) {
    if (text.find("mapping") != std::string::npos || text.find("mapped") != std::string::npos) {
      found.push_back(std::to_string(type) + "/" + std::to_string(code) + " " + text);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string onceReadProblems() {
  ::alarm(60);  // a check left waiting on the FIFO ends the child instead of hanging the test
  DeviceUnderTest device;
  if (!device.ready()) return "no device";
  const std::string fifo = device.root() + "/proc/self/maps";
  std::filesystem::create_directories(device.root() + "/proc/self");
  if (::mkfifo(fifo.c_str(), 0600) != 0) return "no fifo";
  const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify < 0 || ::inotify_add_watch(notify, fifo.c_str(), IN_OPEN) < 0) return "no inotify";
  recordRuntimeContext({"com.qv.risk.testapp", "", ""});
  RecordedEvents events;
  std::string problems;

  startEnvironmentChecks();  // returns: the creating thread did not wait on the FIFO
  if (!feedFifo(fifo, kList, std::chrono::seconds(10))) problems += " no check thread opened the list;";
  if (!waitForFirstPass(std::chrono::seconds(30))) problems += " first pass did not end;";
  const int opens = opensSeen(notify);
  if (opens != 1) problems += " opened " + std::to_string(opens) + " times;";
  const std::vector<std::string> expected = {
      "5/36 mapped file /data/local/tmp/re.frida.server/frida-agent-64.so",
      "8/6 mapping /dev/.magisk/zygisk/libzygisk.so",
      "9/5 container package io.va.exposed in the mapped file /data/app/io.va.exposed-1/base.apk",
  };
  const std::vector<std::string> found = listFindings(events);
  if (found != expected) {
    problems += " findings:";
    for (const std::string& line : found) problems += " [" + line + "]";
  }
  // After the first pass a check reads the list as it then stands.
  std::filesystem::remove(fifo);
  device.addFile("/proc/self/maps", "7a1d000000-7a1d010000 r-xp 00000000 fd:01 12 /later.so\n");
  size_t later = 0;
  firstPassMappings()->forEachMapping([&](const hook::Mapping& mapping) {
    later += mapping.path == "/later.so" ? 1 : 0;
    return true;
  });
  if (later != 1) problems += " the list after the first pass is not read anew;";
  return problems.empty() ? "ok" : problems;
}

TEST(MappingListDeathTest, TheFirstPassReadsTheListOnceOnACheckThreadForEveryCheckThatNeedsIt) {
  EXPECT_IN_CHILD(onceReadProblems());
}

TEST(MappingList, LinesAndMappingsOfTheList) {
  DeviceUnderTest device;
  ASSERT_TRUE(device.ready());
  device.addFile("/proc/self/maps", std::string(kList) + "\nnot a mapping line\n");
  const auto list = MappingList::readNow();
  ASSERT_TRUE(list->readable());
  std::vector<std::string> lines;
  list->forEachLine([&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0 [stack]");
  std::vector<std::string> paths;
  list->forEachMapping([&](const hook::Mapping& mapping) {
    paths.push_back(mapping.path);
    return paths.size() < 2;  // stops
  });
  EXPECT_EQ(paths, (std::vector<std::string>{"/data/app/com.qv.risk.testapp-1/base.apk",
                                             "/dev/.magisk/zygisk/libzygisk.so"}));
}

TEST(MappingList, ALongListIsCutAfterItsLastWholeLineWithinTheBound) {
  DeviceUnderTest device;
  ASSERT_TRUE(device.ready());
  const std::string line = "7a1d000000-7a1d010000 r-xp 00000000 fd:01 12 /system/lib64/" + std::string(200, 'x') + "\n";
  std::string text;
  while (text.size() < MappingList::kMaxBytes + line.size()) text += line;
  device.addFile("/proc/self/maps", text);
  size_t lines = 0;
  bool whole = true;
  MappingList::readNow()->forEachLine([&](std::string_view seen) {
    ++lines;
    whole = whole && seen.size() + 1 == line.size();
    return true;
  });
  EXPECT_EQ(lines, MappingList::kMaxBytes / line.size());
  EXPECT_TRUE(whole);
}

TEST(MappingList, AnUnreadableListHoldsNothing) {
  DeviceUnderTest device;
  ASSERT_TRUE(device.ready());
  std::filesystem::create_directories(device.root() + "/proc/self/maps");  // a directory: read fails
  const auto list = MappingList::readNow();
  EXPECT_FALSE(list->readable());
  list->forEachLine([](std::string_view) {
    ADD_FAILURE() << "a line of an unreadable list";
    return true;
  });
}

}  // namespace
}  // namespace risk

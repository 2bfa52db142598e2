/*
 * Tests the debugger watch from its parsers up to a live tracer. Text cases cover the tracer
 * field, the socket table lines and the tool names. Whole rounds then run over a prepared /proc, a
 * fake host bridge answers for the application flags and the Java debugger, and a forked process
 * really attaches with ptrace. RecordedEvents collects what is reported, so it is created before
 * the watch is run.
 */
#include "checks/debugger_watch.h"

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "checks/debugging_tools.h"
#include "checks/tests/recorded_events.h"
#include "events/risk_event.h"
#include "hostapi/silent_host_bridge.h"

namespace risk {
namespace {

using test::DeviceRoot;
using test::RecordedEvents;

// The field counts only at the start of a line, with a tab or a space before the number and with
// or without a final newline. A missing or empty field reads as 0, the same as no tracer.
TEST(DebuggerWatch, ReadsTheTracerOfAStatusText) {
  struct Case {
    std::string status;
    long tracer;
  } cases[] = {
      {"Name:\tjava\nState:\tS (sleeping)\nTgid:\t10\nPid:\t10\nPPid:\t1\nTracerPid:\t0\nUid:\t0\n", 0},
      {"Name:\tjava\nPPid:\t1\nTracerPid:\t4321\nUid:\t0\n", 4321},
      {"TracerPid: 77", 77},
      {"Name:\tTracerPid:\t9\nTracerPid:\t0\n", 0},  // a thread may carry the field's name as its name
      {"Name:\tjava\n", 0},
      {"TracerPid:\t\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tracerPidOf(c.status.c_str()), c.tracer) << c.status;
}

// The port is the hexadecimal part after the local address: 69A2 is 27042, 13AF is 5039 and 5D8A
// is 23946. Only state 0A, listening, counts. A port of three digits, a G in the address or a
// missing row number makes the line no match.
TEST(DebuggerWatch, ReadsTheListeningPortsOfTheSocketTables) {
  struct Case {
    const char* line;
    bool listening;
    unsigned port;
  } cases[] = {
      {"  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid", false, 0},
      {"   0: 0100007F:69A2 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 339009", true, 27042},
      {"   1: 00000000:13AF 00000000:0000 0A 00000000:00000000 00:00000000 00000000", true, 5039},
      {"   2: 0100007F:69A2 0100007F:C350 01 00000000:00000000", false, 0},  // established, not listening
      {"   0: 00000000000000000000000000000000:5D8A 00000000000000000000000000000000:0000 0A 0", true, 23946},
      {"   0: 0100007F:69A 00000000:0000 0A", false, 0},
      {"   0: 0100007G:69A2 00000000:0000 0A", false, 0},
      {"0100007F:69A2 00000000:0000 0A", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    unsigned port = 0;
    EXPECT_EQ(listeningPortOf(c.line, port), c.listening) << c.line;
    // The port is compared only for a listening line; for the others the test asks nothing of it.
    if (c.listening) {
      EXPECT_EQ(port, c.port) << c.line;
    }
  }
}

TEST(DebuggerWatch, NamesTheToolOfAProcessOrPort) {
  struct Case {
    const char* processName;
    const char* tool;
  } cases[] = {
      {"frida-server", "frida"},   {"gdbserver", "gdbserver"}, {"gdbserver64", "gdbserver"},
      {"android_server", "ida"},   {"android_server6", "ida"},  // the kernel keeps 15 bytes of "android_server64"
      {"lldb-server", "lldb"},     {"frida", nullptr},          {"gdb", nullptr},
      {"frida-server2", nullptr},  {"", nullptr},
  };
  for (const Case& c : cases) {
    const DebuggingTool* tool = toolOfProcessName(c.processName);
    // EXPECT_STREQ takes null pointers: two nulls are equal and null differs from any text, so "no
    // tool" needs no separate branch.
    EXPECT_STREQ(tool != nullptr ? tool->shortName : nullptr, c.tool) << c.processName;
  }
  // An ASSERT, because the next line dereferences the result.
  ASSERT_NE(toolOfPort(27042), nullptr);
  EXPECT_STREQ(toolOfPort(27042)->shortName, "frida");
  EXPECT_EQ(toolOfPort(0), nullptr);
  EXPECT_EQ(toolOfPort(443), nullptr);
  // One bit per code, so the comparison shows that 12, 13, 14 and 15 are all in use and no other
  // code is.
  uint32_t codes = 0;
  for (size_t i = 0; i < debuggingTools().count; ++i) codes |= 1u << debuggingTools().entries[i].code;
  EXPECT_EQ(codes, (1u << 12) | (1u << 13) | (1u << 14) | (1u << 15)) << "one tool per code, 12 to 15";
}

// Server processes and listening ports from a device root that holds /proc and its socket
// tables (the tracer test below reads the real /proc/self); each is reported once.
TEST(DebuggerWatch, ReportsEachServerProcessAndPortOnce) {
  DeviceRoot device;
  ASSERT_FALSE(device.root().empty());
  device.write("/proc/1/comm", "init\n");
  device.write("/proc/4242/comm", "frida-server\n");
  device.write("/proc/4243/comm", "android_server6\n");
  // Without the final newline that the other names have; both forms must be read.
  device.write("/proc/4244/comm", "gdbserver");
  // A round also looks for a tracer; this thread has none, so the round has no reason to end the
  // watch.
  device.write("/proc/self/task/1/status", "Name:\tmain\nTracerPid:\t0\n");
  // Port 5039 (13AF) is in state 01 here, so its report below can come only from the IPv6 table.
  device.write("/proc/net/tcp",
               "  sl  local_address rem_address   st\n"
               "   0: 0100007F:69A2 00000000:0000 0A 00000000:00000000\n"
               "   1: 0100007F:13AF 0100007F:9C40 01 00000000:00000000\n");
  device.write("/proc/net/tcp6", "  sl  local_address\n   0: 00000000000000000000000000000000:13AF "
                                 "00000000000000000000000000000000:0000 0A 0\n");
  RecordedEvents events;
  DebuggerWatch watch;
  // False means that the watch goes on. The second round sees the same processes and ports and
  // must add nothing.
  EXPECT_FALSE(watch.runRound());
  EXPECT_FALSE(watch.runRound());
  EXPECT_EQ(events.texts(EVENT_DEBUG, 13), std::vector<std::string>{"frida: server process 4242 named frida-server"});
  EXPECT_EQ(events.texts(EVENT_DEBUG, 14), std::vector<std::string>{"ida: server process 4243 named android_server6"});
  // Listening ports are reported under code 12 whatever the tool: frida's port is here although
  // its process has code 13. Processes come before ports.
  EXPECT_EQ(events.texts(EVENT_DEBUG, 12),
            (std::vector<std::string>{"gdbserver: server process 4244 named gdbserver", "frida: port 27042 listening",
                                      "gdbserver: port 5039 listening"}));
  // One event each for codes 13 and 14 and three for code 12, so nothing else was reported.
  EXPECT_EQ(events.count(), 5u);
}

class DebuggerHost : public SilentHostBridge {
 public:
  // The value is filled in even when the answer is "not readable", so the last flag case shows
  // that the watch goes by the returned bool.
  bool applicationFlags(int32_t& value) override {
    value = flags;
    return readable;
  }
  HostAnswer javaDebuggerConnected() override {
    ++debuggerQueries;
    return debugger.load();
  }
  int32_t flags = 0;
  bool readable = true;
  std::atomic<HostAnswer> debugger{HostAnswer::No};
  std::atomic<int> debuggerQueries{0};
};

// The flag once at the start; a Java debugger when it connects, once, after which it is not
// asked again.
TEST(DebuggerWatch, ReportsTheDebuggableFlagAndAJavaDebuggerOnce) {
  // The flag is tested as one bit: another bit beside it changes nothing, and 0x44, which lacks
  // it, gives no report.
  struct Case {
    int32_t flags;
    bool readable;
    size_t reports;
  } cases[] = {{kFlagDebuggable, true, 1}, {kFlagDebuggable | 0x40, true, 1}, {0x44, true, 0}, {kFlagDebuggable, false, 0}};
  for (const Case& c : cases) {
    DebuggerHost host;
    host.flags = c.flags;
    host.readable = c.readable;
    // The bridge is a pointer to a local object, so it is taken out again before the host goes out
    // of scope.
    installHostBridge(&host);
    RecordedEvents events;
    DebuggerWatch watch;
    watch.checkAtStart();
    EXPECT_EQ(events.texts(EVENT_DEBUG, 16).size(), c.reports) << c.flags;
    installHostBridge(nullptr);
  }

  DebuggerHost host;
  installHostBridge(&host);
  RecordedEvents events;
  DebuggerWatch watch;
  watch.checkJavaDebugger();
  host.debugger = HostAnswer::Unknown;
  watch.checkJavaDebugger();
  EXPECT_TRUE(events.texts(EVENT_DEBUG, 16).empty());
  host.debugger = HostAnswer::Yes;
  watch.checkJavaDebugger();
  watch.checkJavaDebugger();
  EXPECT_EQ(events.texts(EVENT_DEBUG, 16), std::vector<std::string>{"a Java debugger is connected"});
  // The answers No, Unknown and Yes took one query each; the fourth call came after the report and
  // did not ask.
  EXPECT_EQ(host.debuggerQueries.load(), 3);
  installHostBridge(nullptr);
}

// Another process attaches to a thread of this one: no tracer before, one report after, and
// the round says that the watch ends.
TEST(DebuggerWatch, ReportsATracerOnAThreadOfThisProcess) {
  if (!test::runsAsRoot()) GTEST_SKIP() << "needs root: another process attaches to this one with ptrace";
  RecordedEvents events;
  DebuggerWatch watch;
  EXPECT_FALSE(watch.findTracer());
  const pid_t self = ::getpid();
  // The first pipe carries the child's result; the second keeps the child alive until the test has
  // looked. Each side closes the ends it does not use, because a read sees the end of a pipe only
  // when every copy of the writing end is closed.
  int attached[2];
  int release[2];
  ASSERT_EQ(::pipe(attached), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t tracer = ::fork();
  if (tracer == 0) {
    ::close(release[1]);
    // PTRACE_SEIZE attaches without stopping the thread. PTRACE_ATTACH would stop it, and this
    // thread still has to run the check.
    const char done = ::ptrace(static_cast<__ptrace_request>(PTRACE_SEIZE), self, nullptr, nullptr) == 0 ? 'y' : 'n';
    (void)!::write(attached[1], &done, 1);
    char ignored;
    (void)!::read(release[0], &ignored, 1);  // until the test closes its end
    ::_exit(0);
  }
  ASSERT_GT(tracer, 0);
  ::close(attached[1]);
  ::close(release[0]);
  char done = 'n';
  // Waits until the child has tried to attach. If it dies first, the read returns 0 and the test
  // fails instead of hanging.
  ASSERT_EQ(::read(attached[0], &done, 1), 1);
  // Has to run before the release pipe is closed: the child then exits, and a tracer's exit
  // detaches it.
  const bool traced = done == 'y' && watch.findTracer();
  ::close(release[1]);
  int status = 0;
  ::waitpid(tracer, &status, 0);
  ::close(attached[0]);
  // Decided only after the child has been waited for and the pipes closed, so a skip leaves
  // nothing behind.
  if (done != 'y') GTEST_SKIP() << "process tracing is not offered here (a user-mode emulator)";
  EXPECT_TRUE(traced);
  // The child attached to the process id, which is also the id of the main thread, so the report
  // names that thread.
  EXPECT_EQ(events.texts(EVENT_DEBUG, 1),
            std::vector<std::string>{"thread " + std::to_string(self) + " traced by process " + std::to_string(tracer)});
}

}  // namespace
}  // namespace risk

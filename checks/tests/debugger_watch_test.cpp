#include "checks/debugger_watch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <poll.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "checks/check_coverage.h"
#include "checks/check_steps.h"
#include "checks/debugging_tools.h"
#include "checks/tests/recorded_events.h"
#include "common/unique_fd.h"
#include "events/risk_event.h"
#include "hostapi/silent_host_bridge.h"
#include "platform/listening_ports.h"
#include "platform/log_capture.h"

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
    EXPECT_EQ(platform::listeningPortOf(c.line, port), c.listening) << c.line;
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

// Server processes from a device root that holds /proc (the tracer test below reads the real
// /proc/self); each is reported once.
TEST(DebuggerWatch, ReportsEachServerProcessOnce) {
  DeviceRoot device;
  ASSERT_FALSE(device.root().empty());
  device.write("/proc/1/comm", "init\n");
  device.write("/proc/4242/comm", "frida-server\n");
  device.write("/proc/4243/comm", "android_server6\n");
  device.write("/proc/4244/comm", "gdbserver");
  RecordedEvents events;
  DebuggerWatch watch;
  watch.scanServerProcesses();
  watch.scanServerProcesses();
  EXPECT_EQ(events.texts(EVENT_DEBUG, 13), std::vector<std::string>{"frida: server process 4242 named frida-server"});
  EXPECT_EQ(events.texts(EVENT_DEBUG, 14), std::vector<std::string>{"ida: server process 4243 named android_server6"});
  EXPECT_EQ(events.texts(EVENT_DEBUG, 12), std::vector<std::string>{"gdbserver: server process 4244 named gdbserver"});
  EXPECT_EQ(events.count(), 3u);
}

TEST(DebuggerWatch, TellsAToolByItsAnswer) {
  const DebuggingTool& gdb = *toolOfPort(5039);
  const DebuggingTool& frida = *toolOfPort(27042);
  EXPECT_TRUE(answersAsTool(gdb, "+"));
  EXPECT_TRUE(answersAsTool(gdb, "$qSupported:PacketSize=3fff#xx"));
  EXPECT_FALSE(answersAsTool(gdb, ""));
  EXPECT_FALSE(answersAsTool(gdb, "HTTP/1.1 400"));
  EXPECT_TRUE(answersAsTool(frida, "REJECTED EXTERNAL\r\n"));
  EXPECT_FALSE(answersAsTool(frida, "REJ"));
  EXPECT_FALSE(answersAsTool(frida, "ERROR\r\n"));
  EXPECT_EQ(toolOfPort(23946), nullptr) << "no answer tells that tool: its port alone is no sign";
}

// A listener of a test's own on a loopback port, inside the child's network namespace: it
// answers every connection with `answer` once it has read something (empty: it says nothing and
// holds the connection a while).
class LoopbackListener {
 public:
  LoopbackListener(unsigned port, std::string answer) : answer_(std::move(answer)) {
    fd_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ready_ = ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_.get(), 8) == 0;
    if (ready_) server_ = std::thread([this] { serve(); });
  }
  ~LoopbackListener() {
    stop_ = true;
    if (server_.joinable()) server_.join();
  }
  bool ready() const { return ready_; }

 private:
  // Polls, so that it ends where a shutdown would not wake a waiting accept (qemu-user).
  void serve() {
    while (!stop_) {
      pollfd waiting{fd_.get(), POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      UniqueFd connection(::accept(fd_.get(), nullptr, nullptr));
      if (!connection) continue;
      timeval limit{1, 0};
      ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      char request[64];
      if (::recv(connection.get(), request, sizeof request, 0) > 0 && !answer_.empty()) {
        ::send(connection.get(), answer_.data(), answer_.size(), MSG_NOSIGNAL);
      }
      if (answer_.empty()) ::recv(connection.get(), request, sizeof request, 0);  // holds it until the peer ends
    }
  }

  std::string answer_;
  UniqueFd fd_;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::thread server_;
};

bool loopbackUp() {
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", sizeof request.ifr_name - 1);
  if (!fd || ::ioctl(fd.get(), SIOCGIFFLAGS, &request) != 0) return false;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  return ::ioctl(fd.get(), SIOCSIFFLAGS, &request) == 0;
}

// The watch's lines about its source of listeners (in use, or every source refused).
int sourceLines = 0;
void countSourceLines(platform::LogPriority, const char* message) {
  sourceLines += std::strstr(message, "debugger watch: tool ports ") != nullptr;
}

struct PortCase {
  const char* name;
  int diagRefusal, tablesRefusal, connectRefusal;
  bool fridaAnswers;  // else gdbserver's port answers and frida's holds a plain listener
  platform::PortSource source;
  std::vector<std::string> reports;
};

// One case in this (forked) process: the listeners, three scans (full, a round's, full), then
// what came; the faults found, one a line. Where this machine has no netlink query itself (a
// user-mode emulator), the tables stand in for it.
std::string runPortCase(const PortCase& c, bool diagHere) {
  std::ostringstream faults;
  LoopbackListener frida(27042, c.fridaAnswers ? "REJECTED EXTERNAL\r\n" : "");
  LoopbackListener gdb(5039, c.fridaAnswers ? "" : "+");
  if (!frida.ready() || !gdb.ready()) return std::string(c.name) + ": the listeners could not be set up\n";
  platform::refusePortSource(platform::PortSource::Diag, c.diagRefusal);
  platform::refusePortSource(platform::PortSource::Tables, c.tablesRefusal);
  platform::refusePortSource(platform::PortSource::Connect, c.connectRefusal);
  unsigned usesBefore[3];
  for (int i = 0; i < 3; ++i) usesBefore[i] = platform::portSourceUses(static_cast<platform::PortSource>(i));
  std::vector<std::string> texts;
  sourceLines = 0;
  platform::setLogObserver(&countSourceLines);
  {
    RecordedEvents events;
    DebuggerWatch watch;
    watch.scanToolPorts(true);
    watch.scanToolPorts(false);
    watch.scanToolPorts(true);
    texts = events.texts(EVENT_DEBUG, 12);
    const bool tablesInstead = !diagHere && c.source == platform::PortSource::Diag;
    if (watch.portSource() != (tablesInstead ? platform::PortSource::Tables : c.source)) {
      faults << c.name << ": another source in use\n";
    }
  }
  platform::setLogObserver(nullptr);
  if (sourceLines != 1) faults << c.name << ": the source logged " << sourceLines << " times\n";
  if (texts != c.reports) {
    faults << c.name << ": reports";
    for (const std::string& text : texts) faults << " [" << text << "]";
    faults << "\n";
  }
  for (int i = 0; i < 3; ++i) {
    const int refusal = i == 0 ? c.diagRefusal : i == 1 ? c.tablesRefusal : c.connectRefusal;
    const unsigned uses = platform::portSourceUses(static_cast<platform::PortSource>(i)) - usesBefore[i];
    if (refusal != 0 && uses > 1) faults << c.name << ": a refused source asked " << uses << " times\n";
  }
  CoverageEntry coverage;
  const bool covered = coverageOf(kToolPortsCoverage, coverage);
  const Coverage expected = c.connectRefusal != 0 ? Coverage::Refused : Coverage::Ran;
  if (!covered || coverage.state != expected) faults << c.name << ": coverage not recorded as expected\n";
  for (const platform::PortSource source :
       {platform::PortSource::Diag, platform::PortSource::Tables, platform::PortSource::Connect}) {
    platform::refusePortSource(source, 0);
  }
  return faults.str();
}

// Real listeners on the tools' ports, inside a network namespace of the test's own (so no other
// test sees them, nor they another's): a listener counts only when it answers as its tool
// does, whichever source lists it; a refused source (EACCES, as Android 10 and later refuse the
// netlink query and the tables) is asked once and the next one used; with every source
// refused, nothing is reported and the coverage says so.
TEST(DebuggerWatch, ReportsAToolPortOnlyWhenItAnswersAsTheTool) {
  if (!test::runsAsRoot()) GTEST_SKIP() << "needs root: a network namespace of the test's own";
  const std::string fridaReport = "frida: port 27042 listening, answers as the tool (D-Bus AUTH rejected)";
  const std::string gdbReport = "gdbserver: port 5039 listening, answers as the tool (remote protocol acknowledged)";
  using platform::PortSource;
  const PortCase cases[] = {
      {"netlink", 0, 0, 0, true, PortSource::Diag, {fridaReport}},
      {"netlink, gdbserver answers", 0, 0, 0, false, PortSource::Diag, {gdbReport}},
      {"tables", EACCES, 0, 0, true, PortSource::Tables, {fridaReport}},
      {"connect", EACCES, EACCES, 0, false, PortSource::Connect, {gdbReport}},
      {"nothing can verify", 0, 0, EACCES, true, PortSource::Diag, {}},
      {"every source refused", EACCES, EACCES, EACCES, true, PortSource::Connect, {}},
  };
  int results[2];
  ASSERT_EQ(::pipe(results), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(results[0]);
    std::string faults;
    if (::unshare(CLONE_NEWNET) != 0 || !loopbackUp()) {
      faults = "skip";
    } else {
      std::vector<unsigned> ports;
      const bool diagHere = platform::listeningPorts(platform::PortSource::Diag, ports) == 0;
      for (const PortCase& c : cases) faults += runPortCase(c, diagHere);
    }
    (void)!::write(results[1], faults.data(), faults.size());
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  ::close(results[1]);
  std::string faults;
  char buffer[512];
  for (ssize_t count; (count = ::read(results[0], buffer, sizeof buffer)) > 0;) faults.append(buffer, static_cast<size_t>(count));
  ::close(results[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (faults == "skip") GTEST_SKIP() << "no network namespace here (unshare)";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(faults, "");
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

// Another process that attaches to this one with PTRACE_SEIZE (which stops nothing) and stays
// attached until it is destroyed.
class Tracer {
 public:
  Tracer() {
    const pid_t self = ::getpid();
    int attached[2];
    if (::pipe(attached) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(release_[1]);
      const char done = ::ptrace(static_cast<__ptrace_request>(PTRACE_SEIZE), self, nullptr, nullptr) == 0 ? 'y' : 'n';
      (void)!::write(attached[1], &done, 1);
      char ignored;
      (void)!::read(release_[0], &ignored, 1);  // until the test closes its end
      ::_exit(0);
    }
    ::close(attached[1]);
    ::close(release_[0]);
    char done = 'n';
    attached_ = pid_ > 0 && ::read(attached[0], &done, 1) == 1 && done == 'y';
    ::close(attached[0]);
  }
  ~Tracer() {
    ::close(release_[1]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool attached() const { return attached_; }
  pid_t pid() const { return pid_; }

 private:
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool attached_ = false;
};

// Another process attaches to a thread of this one: no tracer before, one report after, and
// the round says that the watch ends.
TEST(DebuggerWatch, ReportsATracerOnAThreadOfThisProcess) {
  if (!test::runsAsRoot()) GTEST_SKIP() << "needs root: another process attaches to this one with ptrace";
  RecordedEvents events;
  DebuggerWatch watch;
  EXPECT_FALSE(watch.findTracer());
  bool traced = false;
  pid_t tracerPid = 0;
  {
    Tracer tracer;
    if (!tracer.attached()) GTEST_SKIP() << "process tracing is not offered here (a user-mode emulator)";
    traced = watch.findTracer();
    tracerPid = tracer.pid();
  }
  EXPECT_TRUE(traced);
  EXPECT_EQ(events.texts(EVENT_DEBUG, 1), std::vector<std::string>{"thread " + std::to_string(::getpid()) +
                                                                    " traced by process " + std::to_string(tracerPid)});
}

// A host that counts the watch thread's attachments and tells whether each question came while
// the thread was attached.
class AttachmentHost : public SilentHostBridge {
 public:
  bool attachThread(bool& attachedHere) override {
    ++attaches;
    attached = true;
    attachedHere = true;
    return true;
  }
  void detachThread() override {
    ++detaches;
    attached = false;
  }
  HostAnswer javaDebuggerConnected() override {
    ++questions;
    if (!attached) ++questionsUnattached;
    return HostAnswer::No;
  }
  std::atomic<int> attaches{0}, detaches{0}, questions{0}, questionsUnattached{0};
  std::atomic<bool> attached{false};
};

// The watch attaches its thread once, keeps it attached over its rounds and detaches it before
// it ends (after the tracer's report).
TEST(DebuggerWatch, StaysAttachedForItsLifeAndDetachesAtItsEnd) {
  if (!test::runsAsRoot()) GTEST_SKIP() << "needs root: a tracer ends the watch";
  if (!Tracer().attached()) GTEST_SKIP() << "process tracing is not offered here (a user-mode emulator)";
  AttachmentHost host;
  installHostBridge(&host);
  RecordedEvents events;
  std::atomic<bool> ended{false};
  std::thread watch([&ended] {
    runDebuggerWatch();
    ended = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (host.questions < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  {
    Tracer tracer;
    EXPECT_TRUE(tracer.attached());
    EXPECT_TRUE(events.waitFor(EVENT_DEBUG, 1, std::chrono::seconds(10)));
  }
  watch.join();
  installHostBridge(nullptr);
  EXPECT_TRUE(ended);
  EXPECT_GE(host.questions.load(), 2) << "two rounds or more";
  EXPECT_EQ(host.attaches.load(), 1);
  EXPECT_EQ(host.detaches.load(), 1);
  EXPECT_EQ(host.questionsUnattached.load(), 0);
  EXPECT_FALSE(host.attached);
}

}  // namespace
}  // namespace risk

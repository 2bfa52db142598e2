// "e1fe8b6" as a Java caller makes it, against its floor measured alone in the same run and
// state: the host calls it makes, the AES-256 of its plaintext and, without a server token, one
// Local token, and one dump of the listening local sockets (the screen-control check's own
// system work). Two states: a usable server token, and a Local token only (payload cached). A
// helper child holds about 1,000 local sockets (--sockets=N), a phone's order.
#include <jni.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "android/android_risk_sdk.h"
#include "checks/screen_tool.h"
#include "common/json.h"
#include "common/wall_clock.h"
#include "core/risk_app.h"
#include "core/stored_names.h"
#include "core/token_flow.h"
#include "crypto/aes.h"
#include "crypto/cipher_scheme.h"
#include "crypto/digest.h"
#include "host/native_entry.h"
#include "host/sdk_handles.h"
#include "hostapi/host_bridge.h"
#include "platform/log_capture.h"
#include "platform/unix_listeners.h"
#include "situation/snapshot.h"

namespace risk {
namespace {

constexpr int kRounds = 7;
constexpr int kCallsPerRound = 2000;
const char kText[] = "bench snapshot text";

std::atomic<bool> firstChecksDone{false};

void watchLog(platform::LogPriority, const char* message) {
  if (std::strcmp(message, "environment checks: first pass done") == 0) firstChecksDone = true;
}

struct Jvm {
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  jclass host = nullptr;
};

bool startJvm(const std::string& dataDir, Jvm& jvm) {
  std::string classPath = std::string("-Djava.class.path=") + RISK_SITUATION_BENCH_CLASSES;
  std::string data = "-Drisk.data.dir=" + dataDir;
  JavaVMOption options[] = {{const_cast<char*>(classPath.c_str()), nullptr}, {const_cast<char*>(data.c_str()), nullptr}};
  JavaVMInitArgs init{};
  init.version = JNI_VERSION_1_6;
  init.nOptions = 2;
  init.options = options;
  if (JNI_CreateJavaVM(&jvm.vm, reinterpret_cast<void**>(&jvm.env), &init) != JNI_OK) return false;
  onLibraryLoad(jvm.vm);
  jvm.host = jvm.env->FindClass("com/qv/mobile/risk/a/d");
  return jvm.host != nullptr;
}

jobjectArray javaPairs(JNIEnv* env, const std::vector<std::string>& pairs) {
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(pairs.size()), env->FindClass("java/lang/String"), nullptr);
  for (size_t i = 0; i < pairs.size(); ++i) {
    jstring text = env->NewStringUTF(pairs[i].c_str());
    env->SetObjectArrayElement(array, static_cast<jsize>(i), text);
    env->DeleteLocalRef(text);
  }
  return array;
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename Work>
double nanosPerCall(Work work, int calls) {
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) work();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count() / calls;
}

// One state: an app whose snapshots are measured, with the host calls one of them makes.
struct State {
  const char* name;
  RiskApp* app;
  jstring appKey;
  bool local;
  std::vector<HostText> hostCalls;
  std::vector<std::string> otherCalls;
  std::vector<double> snapshot, host, aes, localToken, dump, table;
};

HostText textMethodOf(const std::string& name, bool& found) {
  for (int i = 0; i < kHostTextCount; ++i) {
    if (name == hostTextMethodName(static_cast<HostText>(i))) {
      found = true;
      return static_cast<HostText>(i);
    }
  }
  found = false;
  return HostText::HostString;
}

void listHostCalls(Jvm& jvm, jlong handle, jobjectArray pairs, jstring text, State& state) {
  jmethodID list = jvm.env->GetStaticMethodID(jvm.host, "callsOfOneSnapshot",
                                              "(JLjava/lang/String;[Ljava/lang/String;Ljava/lang/String;)[Ljava/lang/String;");
  auto calls = static_cast<jobjectArray>(jvm.env->CallStaticObjectMethod(jvm.host, list, handle, state.appKey, pairs, text));
  for (jsize i = 0; i < jvm.env->GetArrayLength(calls); ++i) {
    auto name = static_cast<jstring>(jvm.env->GetObjectArrayElement(calls, i));
    const char* chars = jvm.env->GetStringUTFChars(name, nullptr);
    bool found = false;
    HostText method = textMethodOf(chars, found);
    if (found) {
      state.hostCalls.push_back(method);
    } else {
      state.otherCalls.emplace_back(chars);
    }
    jvm.env->ReleaseStringUTFChars(name, chars);
    jvm.env->DeleteLocalRef(name);
  }
  jvm.env->DeleteLocalRef(calls);
}

void measureRound(Jvm& jvm, jlong handle, jobjectArray pairs, jstring text, const StringMap& pairMap, State& state) {
  jmethodID snapshots = jvm.env->GetStaticMethodID(jvm.host, "snapshots",
                                                   "(JLjava/lang/String;[Ljava/lang/String;Ljava/lang/String;I)J");
  const jlong total = jvm.env->CallStaticLongMethod(jvm.host, snapshots, handle, state.appKey, pairs, text, kCallsPerRound);
  state.snapshot.push_back(static_cast<double>(total) / kCallsPerRound);

  HostBridge& bridge = hostBridge();
  state.host.push_back(nanosPerCall([&] {
    for (HostText method : state.hostCalls) bridge.text(method);
  }, kCallsPerRound));

  const StringMap parameters = state.app->callParameters(pairMap);
  StringMap filled;
  state.app->fillSituation(kText, parameters, filled);
  const std::string plain = snapshotPlaintext(filled);
  const ByteString key = md5Hex(state.app->appKey() + kText + state.app->appKey());
  state.aes.push_back(nanosPerCall([&] {
    ByteString sealed = AES_ECB_Encrypt_pkcs7padding(reinterpret_cast<const uint8_t*>(key.data()), key.size(), plain);
    if (sealed.empty()) std::abort();
  }, kCallsPerRound));

  const auto keepNothing = [](std::string_view, void*) { return true; };
  state.dump.push_back(nanosPerCall([&] {
    platform::visitUnixSocketNames(platform::UnixSocketSource::Diag, keepNothing, nullptr);
  }, kCallsPerRound / 4));
  state.table.push_back(nanosPerCall([&] {
    platform::visitUnixSocketNames(platform::UnixSocketSource::Table, keepNothing, nullptr);
  }, kCallsPerRound / 20));

  if (!state.local) return;
  const ByteString payload = state.app->tokenState().payload();
  state.localToken.push_back(nanosPerCall([&] {
    if (makeLocalToken(*state.app, payload, *schemeFor(parameters, state.app->appKey())).empty()) std::abort();
  }, kCallsPerRound / 4));
}

void report(const State& state) {
  const double snapshot = medianOf(state.snapshot) / 1000;
  const double host = medianOf(state.host) / 1000;
  const double aes = medianOf(state.aes) / 1000;
  const double local = state.local ? medianOf(state.localToken) / 1000 : 0;
  const double dump = medianOf(state.dump) / 1000;
  const double floor = host + aes + local + dump;
  std::printf("%s: e1fe8b6 %.1f us; floor %.1f us = %zu host calls %.1f us + AES-256 %.1f us + listener dump %.1f us",
              state.name, snapshot, floor, state.hostCalls.size(), host, aes, dump);
  if (state.local) std::printf(" + Local token %.1f us", local);
  std::printf("; ratio %.2f (goal <= 1.5: %s); the rest %.1f us; /proc/net/unix alone (not used) %.1f us\n",
              snapshot / floor, snapshot / floor <= 1.5 ? "met" : "NOT MET", snapshot - floor,
              medianOf(state.table) / 1000);
  for (const std::string& other : state.otherCalls) std::printf("  also called, not in the floor: %s\n", other.c_str());
}

}  // namespace
}  // namespace risk

// A helper child holds `count` local sockets for the benchmark's life, as a phone's other
// processes do (the table is the network namespace's): connected pairs, unnamed and named ones,
// a few listeners among them. It ends when the benchmark does (its pipe closes).
bool startSocketHolder(int count) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child > 0) {
    ::close(pipeFds[0]);  // the write end stays open while the benchmark runs
    return true;
  }
  ::close(pipeFds[1]);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (int i = 0; i < count;) {
    if (i % 20 == 0) {  // a listener with an abstract name, as system services have
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "bench-service-%d-%d",
                                       static_cast<int>(::getpid()), i);
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length));
      ::listen(fd, 4);
      ++i;
      continue;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, i % 3 == 0 ? SOCK_DGRAM : SOCK_STREAM, 0, pair) != 0) break;
    i += 2;
  }
  char byte;
  while (::read(pipeFds[0], &byte, 1) > 0) {
  }
  ::_exit(0);
}

int main(int argc, char** argv) {
  using namespace risk;
  int sockets = 1000;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--sockets=", 10) == 0) sockets = std::atoi(argv[i] + 10);
  }
  if (sockets > 0 && !startSocketHolder(sockets)) {
    std::fprintf(stderr, "the socket holder could not start\n");
    return 1;
  }
  std::string dataDir = (std::filesystem::temp_directory_path() / "situation-bench-XXXXXX").string();
  if (::mkdtemp(dataDir.data()) == nullptr) return 1;
  platform::setLogObserver(&watchLog);
  Jvm jvm;
  if (!startJvm(dataDir, jvm)) {
    std::fprintf(stderr, "no JVM or no bench host class in %s\n", RISK_SITUATION_BENCH_CLASSES);
    return 1;
  }
  JNIEnv* env = jvm.env;
  const jlong handle = env->CallStaticLongMethod(jvm.host, env->GetStaticMethodID(jvm.host, "create", "()J"));
  AndroidRiskSdk* sdk = sdkFromHandle(handle);
  if (sdk == nullptr) {
    std::fprintf(stderr, "the SDK object could not be made\n");
    return 1;
  }
  for (int i = 0; i < 3000 && !firstChecksDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  State states[] = {{"usable server token", sdk->findApp("bench-server-app"), env->NewStringUTF("bench-server-app"), false},
                    {"Local token only", sdk->findApp("bench-local-app"), env->NewStringUTF("bench-local-app"), true}};
  states[0].app->setAppValue(kStoredTokenName, "bench-server-token-0123456789abcdef");
  states[0].app->setAppValue(kStoredTokenTimeName, std::to_string(wallClockMs()));

  const std::vector<std::string> pairs = {"channel", "bench", "order", "42"};
  const StringMap pairMap = {{"channel", "bench"}, {"order", "42"}};
  jobjectArray javaPairArray = javaPairs(env, pairs);
  jstring text = env->NewStringUTF(kText);
  jmethodID snapshots = env->GetStaticMethodID(jvm.host, "snapshots", "(JLjava/lang/String;[Ljava/lang/String;Ljava/lang/String;I)J");
  for (State& state : states) {
    // The first snapshot of an app collects its payload; the warm-up also lets the JIT settle.
    env->CallStaticLongMethod(jvm.host, snapshots, handle, state.appKey, javaPairArray, text, 500);
    listHostCalls(jvm, handle, javaPairArray, text, state);
  }
  if (!isUsable(obtainToken(*states[0].app, states[0].app->callParameters(pairMap), true))) {
    std::fprintf(stderr, "the server token is not usable\n");
    return 1;
  }
  for (int round = 0; round < kRounds; ++round) {
    for (State& state : states) measureRound(jvm, handle, javaPairArray, text, pairMap, state);
  }
  std::printf("medians of %d rounds of %d calls, rounds of the two states interleaved; a helper child holds %d local "
              "sockets\n", kRounds, kCallsPerRound, sockets);
  for (const State& state : states) report(state);
  std::fflush(stdout);
  std::error_code ignored;
  std::filesystem::remove_all(dataDir, ignored);
  // The SDK object and its threads live until the process ends, as in a host.
  std::_Exit(0);
}

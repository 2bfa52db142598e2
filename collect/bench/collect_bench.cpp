// One whole collect (41 action threads, one JVM attach per host call) against the same actions
// run back to back on the already attached main thread, with a host answering at once.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "collect/actions.h"
#include "core/action_registry.h"
#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "events/android_event_list.h"
#include "hostapi/host_bridge.h"
#include "host/host_class.h"
#include "host/jni_env_scope.h"
#include "hostapi/silent_host_bridge.h"

namespace risk {
namespace {

class BenchSdk : public RiskSdk {
 public:
  std::unique_ptr<EventList> createEventList() override { return std::make_unique<AndroidEventList>(this); }
  std::string loadValue(const std::string& name) override { return values_[name]; }
  void saveValue(const std::string& name, const std::string& value) override { values_[name] = value; }

 private:
  StringMap values_;  // one thread at a time: the actions run one after another
};

// Members are destroyed in reverse order, so the app goes before the SDK it points to. Keep sdk
// declared first.
struct Fixture {
  BenchSdk sdk;
  std::unique_ptr<RiskApp> app;
  StringMap parameters{{"PRIVATE_COLLECT_TIMEOUT", "5000"}};
};

// Points to a local of main and must be set before a benchmark runs.
Fixture* fixture = nullptr;

bool startJvm() {
  // The option below keeps a bare pointer into this string, so it must live until JNI_CreateJavaVM
  // returns.
  std::string classPath = std::string("-Djava.class.path=") + RISK_COLLECT_BENCH_CLASSES;
  JavaVMOption options[] = {{const_cast<char*>(classPath.c_str()), nullptr}};
  JavaVMInitArgs init{};
  init.version = JNI_VERSION_1_6;
  init.nOptions = 1;
  init.options = options;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &init) != JNI_OK) return false;
  JniEnvScope::setJavaVm(vm);
  jclass host = env->FindClass(kHostClassName);
  if (host == nullptr) return false;
  // A local reference is valid only in the thread that made it; a global one can be used from the
  // action threads too.
  setHostClass(static_cast<jclass>(env->NewGlobalRef(host)));
  env->DeleteLocalRef(host);
  return true;
}

void BM_WholeCollect(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration starts with an empty map, so no run gains from keys an earlier one inserted.
    StringMap output;
    fixture->sdk.collect(*fixture->app, fixture->parameters, output);
    benchmark::DoNotOptimize(output);
  }
}

void BM_ActionsBackToBack(benchmark::State& state) {
  for (auto _ : state) {
    StringMap output;
    for (const ActionEntry& entry : fixture->sdk.actions().entries()) entry.action(*fixture->app, output, nullptr);
    benchmark::DoNotOptimize(output);
  }
}

// The same pair with a C++ host in place of the JVM: what the 41 thread starts alone cost.
class InstantHost : public SilentHostBridge {
 public:
  // Given to mergeJsonObject, this yields two entries, model and brand; count is a number and is
  // skipped.
  std::string text(HostText) override { return R"({"model":"Pixel 5","brand":"google","count":3})"; }
};

void BM_WholeCollectWithoutJvm(benchmark::State& state) {
  InstantHost host;
  installHostBridge(&host);
  BM_WholeCollect(state);
  // The host is a local of this function, so the bridge must drop its pointer before the function
  // returns.
  installHostBridge(nullptr);
}

void BM_ActionsBackToBackWithoutJvm(benchmark::State& state) {
  InstantHost host;
  installHostBridge(&host);
  BM_ActionsBackToBack(state);
  installHostBridge(nullptr);
}

BENCHMARK(BM_WholeCollect)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ActionsBackToBack)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_WholeCollectWithoutJvm)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ActionsBackToBackWithoutJvm)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Mean time of one run in microseconds. The clock is read once before and once after the loop, so
// its own cost is spread over the rounds, which must be above 0.
template <typename Run>
double meanMicros(Run run, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) run();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / rounds;
}

}  // namespace
}  // namespace risk

int main(int argc, char** argv) {
  using namespace risk;
  if (!startJvm()) {
    std::fprintf(stderr, "no JVM or no bench host class in %s\n", RISK_COLLECT_BENCH_CLASSES);
    return 1;
  }
  Fixture bench;
  bench.sdk.setUp();
  registerAllActions(bench.sdk.actions());
  bench.app = std::make_unique<RiskApp>("bench-app", &bench.sdk);
  fixture = &bench;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The same two runs interleaved, so that both see the same machine state.
  double whole = 0;
  double backToBack = 0;
  for (int round = 0; round < 5; ++round) {
    // Five rounds of 40 give 200 runs of each kind.
    whole += meanMicros([&] { StringMap out; bench.sdk.collect(*bench.app, bench.parameters, out); }, 40);
    backToBack += meanMicros([&] {
      StringMap out;
      for (const ActionEntry& entry : bench.sdk.actions().entries()) entry.action(*bench.app, out, nullptr);
    }, 40);
  }
  // Both sums cover five rounds, so the ratio needs no division by 5: sums of 1500 and 1000 print
  // as 300 us, 200 us and 1.50.
  std::printf("whole collect %.0f us, back to back %.0f us, ratio %.2f (goal <= 2)\n", whole / 5,
              backToBack / 5, whole / backToBack);
  benchmark::Shutdown();
  bench.app.reset();
  return 0;
}

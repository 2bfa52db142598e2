// Cost of the store's operations: a cached read should be nearly free; an uncached read loads
// both files and asks three host stores; a write rewrites both files (with their flushes).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "hostapi/host_bridge.h"
#include "hostapi/silent_host_bridge.h"
#include "store/local_store.h"
#include "store/store_site.h"

namespace risk {
namespace {

class MemoryHostBridge : public SilentHostBridge {
 public:
  void storeWrite(HostStore store, const std::string& name, const std::string& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[{store, name}] = value;
  }
  void storeRemove(HostStore store, const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase({store, name});
  }
  std::string storeRead(HostStore store, const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find({store, name});
    return found == entries_.end() ? std::string() : found->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<HostStore, std::string>, std::string> entries_;
};

// A data directory holding `names` entries of 64 characters.
class BenchSite {
 public:
  explicit BenchSite(int names) {
    char pattern[] = "/tmp/store-bench-XXXXXX";
    site_ = {"com.example.bench", ::mkdtemp(pattern) ? pattern : ""};
    substituteStoreSiteForTesting(&site_);
    installHostBridge(&host_);
    LocalStore store;
    for (int i = 0; i < names; ++i) store.putEntry("name" + std::to_string(i), std::string(64, 'v'));
  }
  ~BenchSite() {
    installHostBridge(nullptr);
    substituteStoreSiteForTesting(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(site_.dataDirectory, ignored);
  }

 private:
  StoreSite site_;
  MemoryHostBridge host_;
};

void BM_CachedGet(benchmark::State& state) {
  BenchSite site(16);
  LocalStore store;
  store.getEntry("name1");
  for (auto _ : state) benchmark::DoNotOptimize(store.getEntry("name1"));
}
BENCHMARK(BM_CachedGet);

void BM_UncachedGet(benchmark::State& state) {
  BenchSite site(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    LocalStore freshProcess;
    benchmark::DoNotOptimize(freshProcess.getEntry("name1"));
  }
}
BENCHMARK(BM_UncachedGet)->Arg(4)->Arg(64);

void BM_Put(benchmark::State& state) {
  BenchSite site(static_cast<int>(state.range(0)));
  LocalStore store;
  int round = 0;
  for (auto _ : state) store.putEntry("name1", std::to_string(++round));
}
BENCHMARK(BM_Put)->Arg(4)->Arg(64)->Unit(benchmark::kMicrosecond);

// The token and its time as the token flow stored them before (one write each) and now (one
// write of both).
void BM_PutPairOneByOne(benchmark::State& state) {
  BenchSite site(4);
  LocalStore store;
  int round = 0;
  for (auto _ : state) {
    ++round;
    store.putEntry("token", "T" + std::to_string(round));
    store.putEntry("time", std::to_string(round));
  }
}
BENCHMARK(BM_PutPairOneByOne)->Unit(benchmark::kMicrosecond);

void BM_PutPairAtOnce(benchmark::State& state) {
  BenchSite site(4);
  LocalStore store;
  int round = 0;
  for (auto _ : state) {
    ++round;
    store.putEntries({{"token", "T" + std::to_string(round)}, {"time", std::to_string(round)}});
  }
}
BENCHMARK(BM_PutPairAtOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace risk

BENCHMARK_MAIN();

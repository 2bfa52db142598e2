// Costs on the paths the checks and collectors take: adding (new or repeated) events to a
// full ring, serialising it, and reporting through the queue from a check's thread.
#include <benchmark/benchmark.h>

#include <string>

#include "events/android_event_list.h"
#include "events/event_list.h"
#include "events/report_queue.h"

namespace risk {
namespace {

void fillRing(EventList& list) {
  for (uint32_t code = 0; code < EventList::kCapacity; ++code) list.addEvent(8, code, "held event text");
}

void BM_AddRepeatedEvent(benchmark::State& state) {
  AndroidEventList list(nullptr);
  fillRing(list);
  for (auto _ : state) list.addEvent(8, 99, "held event text");
}
BENCHMARK(BM_AddRepeatedEvent);

void BM_AddNewEventToFullRing(benchmark::State& state) {
  AndroidEventList list(nullptr);
  fillRing(list);
  uint32_t code = 0;
  for (auto _ : state) list.addEvent(5, 1000 + code++ % 1000, "framework");
}
BENCHMARK(BM_AddNewEventToFullRing);

void BM_HistoryJsonOfFullRing(benchmark::State& state) {
  AndroidEventList list(nullptr);
  fillRing(list);
  for (auto _ : state) benchmark::DoNotOptimize(list.historyJson());
}
BENCHMARK(BM_HistoryJsonOfFullRing);

void BM_ReportThroughQueue(benchmark::State& state) {
  AndroidEventList list(nullptr);
  ReportQueue queue;
  queue.setConsumer(&list);
  queue.start();
  uint32_t code = 0;
  for (auto _ : state) queue.report(1, code++ % 100, "tracer pid 1234");
}
BENCHMARK(BM_ReportThroughQueue);

}  // namespace
}  // namespace risk

BENCHMARK_MAIN();

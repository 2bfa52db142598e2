// Library-side cost of one token request with the collect left out (payload, sign, pack,
// encipher, URL, decipher, unpack, read, store), against one zlib deflate of the same payload;
// the exchange rows are given the payload, as the first request of a process is by its caller.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

#include "core/tests/token_test_fakes.h"
#include "core/token_flow.h"
#include "crypto/cipher_scheme.h"
#include "events/android_event_list.h"

namespace risk {
namespace {

using namespace risk::tokentest;

// Collected data of a typical size: 60 keys, short texts and a few JSON values.
StringMap sampleData() {
  StringMap data;
  for (int i = 0; i < 60; ++i) {
    std::string value = i % 10 == 0
        ? R"({"name":"sensor-)" + std::to_string(i) + R"(","vendor":"Example","range":19.6133,"power":0.23})"
        : "value-" + std::to_string(i * 7919) + "-" + std::string(16, static_cast<char>('a' + i % 26));
    data["K" + std::to_string(100 + i)] = value;
  }
  return data;
}

// The SDK object without collectors: the payload comes from a fixed map, and the host answers
// every post with the same reply without keeping the request (no cost of the fake in the loop).
class BenchSdk : public FakeSdk {
 public:
  // `withEvents`: the shipped event list, else none.
  explicit BenchSdk(const std::string& appKey, bool withEvents = false) {
    auto scheme = makeCipherScheme(true, appKey);
    reply = enciphered(*scheme, responseEnvelope(1002, tokenReply("bench-token"), 0))->body;
    if (withEvents) setUp();
  }
  std::unique_ptr<EventList> createEventList() override { return std::make_unique<AndroidEventList>(this); }
  CollectReport collect(RiskApp&, const StringMap&, StringMap& output) override {
    for (const auto& entry : data) output.insert(entry);
    return {};
  }
  std::unique_ptr<PostReply> postRequest(const std::string&, const ByteString&) override {
    ++posts;
    auto answer = std::make_unique<PostReply>();
    answer->status = 200;
    answer->body = reply;
    return answer;
  }
  void replyUnder(const CipherScheme& scheme) {
    reply = enciphered(scheme, responseEnvelope(1002, tokenReply("bench-token"), 0))->body;
  }

  StringMap data = sampleData();
  ByteString reply;
  int posts = 0;
};

const char kBenchAppKey[] = "bench-app-key";

ByteString deflateOnce(const ByteString& input) {
  z_stream stream{};
  deflateInit2(&stream, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  ByteString output(deflateBound(&stream, input.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(&output[0]);
  stream.avail_out = static_cast<uInt>(output.size());
  deflate(&stream, Z_FINISH);
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return output;
}

// `prebuilt`: the payload is given, as when the caller built it; else the thread builds it.
void fullRequest(benchmark::State& state, bool legacy, bool prebuilt) {
  BenchSdk sdk(kBenchAppKey);
  FakeApp app(kBenchAppKey, &sdk);
  sdk.replyUnder(*makeCipherScheme(legacy, app.appKey()));
  StringMap parameters{{"KEY_URL", "http://127.0.0.1:9"}, {"KEY_MANAGER_ALGORITHM", legacy ? "legacy" : "gm"}};
  ByteString payload = prebuilt ? buildPayload(app, "previous-token", parameters) : ByteString();
  for (auto _ : state) {
    app.tokenState().claimRequest();
    runNetworkRequest(app, "previous-token", payload, parameters);
  }
  if (app.tokenState().current().token != "bench-token") state.SkipWithError("the request did not succeed");
  state.counters["payload_bytes"] = static_cast<double>(prebuilt ? payload.size() : app.tokenState().payload().size());
}

void BM_FullRequestLegacy(benchmark::State& state) { fullRequest(state, true, false); }
void BM_FullRequestGuoMi(benchmark::State& state) { fullRequest(state, false, false); }
void BM_ExchangeLegacy(benchmark::State& state) { fullRequest(state, true, true); }
void BM_ExchangeGuoMi(benchmark::State& state) { fullRequest(state, false, true); }

void BM_DeflateOfThePayload(benchmark::State& state) {
  BenchSdk sdk(kBenchAppKey);
  FakeApp app(kBenchAppKey, &sdk);
  ByteString payload = buildPayload(app, "previous-token", {});
  for (auto _ : state) benchmark::DoNotOptimize(deflateOnce(payload));
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
}

// The token flow's share of a cached call: memory and stored record, event state, decision.
// `withEvents`: the shipped list holds a few findings and a host text, as a process's does.
void cachedObtainToken(benchmark::State& state, bool withEvents) {
  BenchSdk sdk(kBenchAppKey, withEvents);
  if (withEvents) {
    sdk.events()->addEvent(EVENT_HOOK, 37, "a hooking framework");
    sdk.events()->addEvent(EVENT_ROOT, 2, "/system/xbin/su");
    sdk.events()->addEvent(EVENT_HOST, 3, "a host text longer than a short string keeps inline");
  }
  FakeApp app(kBenchAppKey, &sdk);
  StringMap parameters{{"KEY_URL", "http://127.0.0.1:9"}};
  obtainToken(app, parameters, false);
  for (auto _ : state) benchmark::DoNotOptimize(obtainToken(app, parameters, false));
  if (sdk.posts != 1) state.SkipWithError("the cached call asked the server");
}

void BM_CachedObtainToken(benchmark::State& state) { cachedObtainToken(state, false); }
void BM_CachedObtainTokenWithEvents(benchmark::State& state) { cachedObtainToken(state, true); }

// The container's share of a request: its archive around the same payload.
void BM_PackContainerOfThePayload(benchmark::State& state) {
  BenchSdk sdk(kBenchAppKey);
  FakeApp app(kBenchAppKey, &sdk);
  ByteString payload = buildPayload(app, "previous-token", {});
  for (auto _ : state) benchmark::DoNotOptimize(packContainer(payload));
}

BENCHMARK(BM_CachedObtainToken);
BENCHMARK(BM_CachedObtainTokenWithEvents);
BENCHMARK(BM_FullRequestLegacy);
BENCHMARK(BM_FullRequestGuoMi);
BENCHMARK(BM_ExchangeLegacy);
BENCHMARK(BM_ExchangeGuoMi);
BENCHMARK(BM_PackContainerOfThePayload);
BENCHMARK(BM_DeflateOfThePayload);

}  // namespace
}  // namespace risk

BENCHMARK_MAIN();

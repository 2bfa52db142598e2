// Library-side cost of one token request with the collect left out (payload, sign, pack,
// encipher, URL, decipher, unpack, read, store), against one zlib deflate of the same payload.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

#include "core/tests/token_test_fakes.h"
#include "core/token_flow.h"
#include "crypto/cipher_scheme.h"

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

// The SDK object without collectors: the payload comes from a fixed map.
class BenchSdk : public FakeSdk {
 public:
  void collect(RiskApp&, const StringMap&, StringMap& output) override {
    for (const auto& entry : data) output.insert(entry);
  }
  StringMap data = sampleData();
};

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

void fullRequest(benchmark::State& state, bool legacy) {
  BenchSdk sdk;
  FakeApp app("bench-app-key", &sdk);
  auto scheme = makeCipherScheme(legacy, app.appKey());
  ByteString reply = enciphered(*scheme, responseEnvelope(1002, tokenReply("bench-token"), 0))->body;
  sdk.respondWith([reply](const PostedRequest&) {
    auto answer = std::make_unique<PostReply>();
    answer->status = 200;
    answer->body = reply;
    return answer;
  });
  StringMap parameters{{"KEY_URL", "http://127.0.0.1:9"}, {"KEY_MANAGER_ALGORITHM", legacy ? "legacy" : "gm"}};
  for (auto _ : state) {
    app.requestInFlight = true;
    runNetworkRequest(app, "previous-token", ByteString(), parameters);
  }
  if (app.currentToken.token != "bench-token") state.SkipWithError("the request did not succeed");
  state.counters["payload_bytes"] = static_cast<double>(app.cachedPayload.size());
}

void BM_FullRequestLegacy(benchmark::State& state) { fullRequest(state, true); }
void BM_FullRequestGuoMi(benchmark::State& state) { fullRequest(state, false); }

void BM_DeflateOfThePayload(benchmark::State& state) {
  BenchSdk sdk;
  FakeApp app("bench-app-key", &sdk);
  ByteString payload = buildPayload(app, "previous-token", {});
  for (auto _ : state) benchmark::DoNotOptimize(deflateOnce(payload));
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
}

// The token flow's share of a cached call: memory and stored record, event state, decision.
void BM_CachedObtainToken(benchmark::State& state) {
  BenchSdk sdk;
  FakeApp app("bench-app-key", &sdk);
  auto scheme = makeCipherScheme(true, app.appKey());
  ByteString reply = enciphered(*scheme, responseEnvelope(1002, tokenReply("bench-token"), 0))->body;
  sdk.respondWith([reply](const PostedRequest&) {
    auto answer = std::make_unique<PostReply>();
    answer->body = reply;
    return answer;
  });
  StringMap parameters{{"KEY_URL", "http://127.0.0.1:9"}};
  obtainToken(app, parameters, false);
  for (auto _ : state) benchmark::DoNotOptimize(obtainToken(app, parameters, false));
  if (sdk.postCount() != 1) state.SkipWithError("the cached call asked the server");
}

// The container's share of a request: its archive around the same payload.
void BM_PackContainerOfThePayload(benchmark::State& state) {
  BenchSdk sdk;
  FakeApp app("bench-app-key", &sdk);
  ByteString payload = buildPayload(app, "previous-token", {});
  for (auto _ : state) benchmark::DoNotOptimize(packContainer(payload));
}

BENCHMARK(BM_CachedObtainToken);
BENCHMARK(BM_FullRequestLegacy);
BENCHMARK(BM_FullRequestGuoMi);
BENCHMARK(BM_PackContainerOfThePayload);
BENCHMARK(BM_DeflateOfThePayload);

}  // namespace
}  // namespace risk

BENCHMARK_MAIN();

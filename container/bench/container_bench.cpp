// Pack and unpack of the payload container, beside a bare zlib deflate of the same bytes with
// the same parameters (what the archive costs on top of compression).
#include <string>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "container/container.h"

namespace {

// Text shaped like collected device data, which is what the container carries.
std::string payloadOf(size_t size) {
  std::string out;
  for (unsigned i = 0; out.size() < size; ++i) {
    out += "K" + std::to_string(1000 + (i * 7919) % 9000) + "=" + std::to_string(i * 2654435761u);
  }
  out.resize(size);
  return out;
}

void packContainerBench(benchmark::State& state) {
  const std::string data = payloadOf(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(risk::packContainer(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void unpackContainerBench(benchmark::State& state) {
  const std::string archive = risk::packContainer(payloadOf(static_cast<size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(risk::unpackContainer(archive));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void rawDeflateBench(benchmark::State& state) {
  const std::string data = payloadOf(static_cast<size_t>(state.range(0)));
  std::string out(deflateBound(nullptr, data.size()) + 64, '\0');
  for (auto _ : state) {
    z_stream stream{};
    deflateInit2(&stream, 5, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(packContainerBench)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(unpackContainerBench)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(rawDeflateBench)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK_MAIN();

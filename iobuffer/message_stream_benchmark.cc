// ParseFromIOBuffer of a 1 MiB message whose bytes lie in 256 blocks of
// 4 KiB beside ParseFromString of its flat copy. The message holds 16,384
// byte fields of 60 bytes, so both parse the same many small fields; the
// buffer is rebuilt from the same blocks (linked, not copied) outside the
// timing of each iteration.
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "iobuffer/iobuffer.h"
#include "iobuffer/message_stream.h"
#include "iobuffer/message_stream_test.pb.h"

namespace {

constexpr size_t kBlockBytes = 4096;

const std::string& Wire() {
  static const std::string* wire = [] {
    iobuffer_test::StreamRecord record;
    record.set_name("bench");
    record.set_count(42);
    for (int i = 0; i < 16384; ++i) record.add_chunks(std::string(60, static_cast<char>('a' + i % 26)));
    return new std::string(record.SerializeAsString());
  }();
  return *wire;
}

const std::vector<std::string>& Blocks() {
  static const std::vector<std::string>* blocks = [] {
    auto* out = new std::vector<std::string>;
    const std::string& wire = Wire();
    for (size_t at = 0; at < wire.size(); at += kBlockBytes) out->push_back(wire.substr(at, kBlockBytes));
    return out;
  }();
  return *blocks;
}

void BM_ParseFromIOBufferManyBlocks(benchmark::State& state) {
  const std::vector<std::string>& blocks = Blocks();
  iobuffer_test::StreamRecord record;
  for (auto _ : state) {
    state.PauseTiming();
    IOBuffer buffer(static_cast<int>(kBlockBytes), 0, static_cast<int>(kBlockBytes));
    for (const std::string& block : blocks) {
      buffer.AppendRawBlock(block.data(), static_cast<int64_t>(block.size()));
    }
    state.ResumeTiming();
    if (!proto2::bridge::ParseFromIOBuffer(&buffer, &record)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(record.chunks_size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Wire().size()));
}
BENCHMARK(BM_ParseFromIOBufferManyBlocks)->Unit(benchmark::kMicrosecond);

void BM_ParseFromStringFlat(benchmark::State& state) {
  const std::string& wire = Wire();
  iobuffer_test::StreamRecord record;
  for (auto _ : state) {
    if (!record.ParseFromString(wire)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(record.chunks_size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}
BENCHMARK(BM_ParseFromStringFlat)->Unit(benchmark::kMicrosecond);

}  // namespace

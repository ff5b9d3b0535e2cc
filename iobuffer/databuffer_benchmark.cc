// Small appends: 16-byte pieces into a DataBuffer beside absl::Cord::Append
// of the same pieces, both built up to the same total and then dropped.
#include <string>

#include "absl/strings/cord.h"
#include "benchmark/benchmark.h"
#include "iobuffer/databuffer.h"

namespace {

constexpr int kPieceBytes = 16;

void BM_DataBufferAppend16(benchmark::State& state) {
  const std::string piece(kPieceBytes, 'x');
  const int64_t pieces = state.range(0);
  for (auto _ : state) {
    DataBuffer buf(4096, 16, 1024);
    for (int64_t i = 0; i < pieces; ++i) buf.Append(piece.data(), piece.size());
    benchmark::DoNotOptimize(buf.length());
  }
  state.SetBytesProcessed(state.iterations() * pieces * kPieceBytes);
}

void BM_CordAppend16(benchmark::State& state) {
  const std::string piece(kPieceBytes, 'x');
  const int64_t pieces = state.range(0);
  for (auto _ : state) {
    absl::Cord cord;
    for (int64_t i = 0; i < pieces; ++i) cord.Append(piece);
    benchmark::DoNotOptimize(cord.size());
  }
  state.SetBytesProcessed(state.iterations() * pieces * kPieceBytes);
}

BENCHMARK(BM_DataBufferAppend16)->Arg(64)->Arg(4096);
BENCHMARK(BM_CordAppend16)->Arg(64)->Arg(4096);

}  // namespace

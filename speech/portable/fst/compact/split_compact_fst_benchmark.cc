// Loading and walking a transducer of 100k arcs in both split compact types
// beside OpenFst's ConstFst, from files written once (their sizes are the
// "file_bytes" counter). Load: fst::StdFst::Read of the file, read or
// memory mapped. Walk: every state's final weight and every arc, through
// the generic interface, as a decoder would.
#include <fst/arcsort.h>
#include <fst/const-fst.h>
#include <fst/fst.h>
#include <fst/vector-fst.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "benchmark/benchmark.h"
#include "speech/portable/fst/compact/split_compact_fst.h"

namespace {

constexpr int kSplitBenchStates = 20000;
constexpr int kSplitBenchArcs = 100000;

// A transducer like a transliteration model: arcs mostly to nearby states,
// small labels, a few weights.
fst::StdVectorFst SplitBenchFst() {
  std::mt19937 gen(84);
  fst::StdVectorFst f;
  for (int s = 0; s < kSplitBenchStates; ++s) f.AddState();
  f.SetStart(0);
  for (int a = 0; a < kSplitBenchArcs; ++a) {
    const int s = a % kSplitBenchStates;
    const int d = a < kSplitBenchStates - 1 ? a + 1 : static_cast<int>(gen() % kSplitBenchStates);
    const int il = 1 + static_cast<int>(gen() % 60);
    const int ol = gen() % 4 == 0 ? il : 1 + static_cast<int>(gen() % 200);
    f.AddArc(s, fst::StdArc(il, ol, gen() % 8 == 0 ? 0.5f * (gen() % 20) : 0.0f, d));
  }
  for (int s = 0; s < kSplitBenchStates; s += 17) f.SetFinal(s, fst::TropicalWeight::One());
  fst::ArcSort(&f, fst::ILabelCompare<fst::StdArc>());
  return f;
}

// The file of each type (0 ConstFst, 1 float16, 2 unweighted), written once.
const std::string& SplitBenchFile(int kind) {
  static std::string* files[3] = {};
  if (files[kind] == nullptr) {
    static const fst::StdVectorFst* input = new fst::StdVectorFst(SplitBenchFst());
    std::unique_ptr<fst::StdFst> typed;
    if (kind == 0) typed.reset(new fst::StdConstFst(*input));
    if (kind == 1) typed.reset(new speech::Float16SplitCompactFst(*input));
    if (kind == 2) typed.reset(new speech::UnweightedSplitCompactFst(*input));
    files[kind] = new std::string("/tmp/split_compact_fst_benchmark_" + std::to_string(getpid()) +
                                  "_" + std::to_string(kind) + ".fst");
    typed->Write(*files[kind]);
  }
  return *files[kind];
}

std::unique_ptr<fst::StdFst> SplitBenchRead(int kind, bool map) {
  const std::string& path = SplitBenchFile(kind);
  std::ifstream in(path, std::ios::binary);
  fst::FstReadOptions opts(path);
  opts.mode = map ? fst::FstReadOptions::MAP : fst::FstReadOptions::READ;
  return std::unique_ptr<fst::StdFst>(fst::StdFst::Read(in, opts));
}

void SetSplitBenchFileBytes(benchmark::State& state, int kind) {
  std::ifstream in(SplitBenchFile(kind), std::ios::binary | std::ios::ate);
  state.counters["file_bytes"] = static_cast<double>(in.tellg());
}

// Arguments: kind (0 ConstFst, 1 float16, 2 unweighted), 1 to memory map.
void BM_SplitCompactFstLoad(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const bool map = state.range(1) != 0;
  for (auto _ : state) {
    std::unique_ptr<fst::StdFst> f = SplitBenchRead(kind, map);
    if (f == nullptr) state.SkipWithError("not read");
    benchmark::DoNotOptimize(f.get());
  }
  SetSplitBenchFileBytes(state, kind);
}
BENCHMARK(BM_SplitCompactFstLoad)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_SplitCompactFstWalk(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  std::unique_ptr<fst::StdFst> f = SplitBenchRead(kind, false);
  if (f == nullptr) {
    state.SkipWithError("not read");
    return;
  }
  for (auto _ : state) {
    uint64_t sum = 0;
    for (fst::StateIterator<fst::StdFst> s(*f); !s.Done(); s.Next()) {
      sum += f->Final(s.Value()) == fst::TropicalWeight::Zero() ? 0 : 1;
      for (fst::ArcIterator<fst::StdFst> a(*f, s.Value()); !a.Done(); a.Next()) {
        const fst::StdArc& arc = a.Value();
        sum += arc.ilabel + arc.olabel + arc.nextstate + static_cast<uint64_t>(arc.weight.Value());
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSplitBenchArcs);
  SetSplitBenchFileBytes(state, kind);
}
BENCHMARK(BM_SplitCompactFstWalk)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Removes the files when the program ends.
struct SplitBenchCleanup {
  ~SplitBenchCleanup() {
    for (int kind = 0; kind < 3; ++kind) {
      std::remove(("/tmp/split_compact_fst_benchmark_" + std::to_string(getpid()) + "_" +
                   std::to_string(kind) + ".fst")
                      .c_str());
    }
  }
} split_bench_cleanup;

}  // namespace

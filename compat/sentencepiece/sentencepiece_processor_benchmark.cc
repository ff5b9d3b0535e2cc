// Encode speed of our layer on models spm_train makes at start-up, beside
// spm_encode (a separate process, its start included) on the same lines.
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "benchmark/benchmark.h"
#include "compat/sentencepiece/spm_tools_for_test.h"
#include "sentencepiece.pb.h"
#include "sentencepiece_processor.h"

namespace {

// Built on the first call and kept for the life of the process, so the reference stays valid.
// SkipEmpty drops the empty string that the corpus's last newline would leave.
const std::vector<std::string>& BenchmarkLines() {
  static const auto* lines = new std::vector<std::string>(
      absl::StrSplit(SpmTestCorpus(), '\n', absl::SkipEmpty()));
  return *lines;
}

const std::string& BenchmarkModel(bool bpe) {
  static const std::string* models[2] = {nullptr, nullptr};
  // bpe indexes the array as 0 or 1. Training runs on the first call for each kind, which the
  // benchmarks make before their timed loops.
  if (models[bpe] == nullptr) {
    std::string error;
    models[bpe] = new std::string(CachedSpmModelForTest(
        {bpe ? "--model_type=bpe" : "--model_type=unigram", "--vocab_size=300",
         "--hard_vocab_limit=false"},
        &error));
    // A failed training leaves an empty path in the slot, so it is reported once and not tried
    // again.
    if (models[bpe]->empty()) fprintf(stderr, "%s\n", error.c_str());
  }
  return *models[bpe];
}

void BM_SentencePieceEncode(benchmark::State& state) {
  sentencepiece::SentencePieceProcessor sp;
  if (!sp.Load(BenchmarkModel(state.range(0) == 1)).ok()) {
    state.SkipWithError("no model");
    return;
  }
  const std::vector<std::string>& lines = BenchmarkLines();
  size_t i = 0, bytes = 0;
  sentencepiece::SentencePieceText spt;
  for (auto _ : state) {
    // Wraps round the lines; the reference keeps the current line for the byte count, as i has
    // already moved on.
    const std::string& line = lines[i++ % lines.size()];
    benchmark::DoNotOptimize(sp.Encode(line, &spt));
    bytes += line.size();
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SentencePieceEncode)->Arg(0)->Arg(1)->ArgNames({"bpe"});

void BM_SentencePieceEncodeIds(benchmark::State& state) {
  sentencepiece::SentencePieceProcessor sp;
  if (!sp.Load(BenchmarkModel(state.range(0) == 1)).ok()) {
    state.SkipWithError("no model");
    return;
  }
  const std::vector<std::string>& lines = BenchmarkLines();
  size_t i = 0;
  std::vector<int> ids;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sp.Encode(lines[i++ % lines.size()], &ids));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SentencePieceEncodeIds)->Arg(0)->Arg(1)->ArgNames({"bpe"});

// The baseline: spm_encode on all lines 20 times over, per line.
void BM_SpmEncodeTool(benchmark::State& state) {
  const std::string& model = BenchmarkModel(state.range(0) == 1);
  // StrJoin puts no newline after the last line, so one is added to each copy. With 800 corpus
  // lines a run reads 16000 lines, which spreads the cost of the process start.
  std::string input;
  for (int k = 0; k < 20; ++k)
    input += absl::StrJoin(BenchmarkLines(), "\n") + "\n";
  for (auto _ : state) {
    absl::StatusOr<std::string> out = RunSpmToolForTest(
        {"spm_encode", "--model=" + model, "--output_format=id"}, input);
    if (!out.ok()) state.SkipWithError("spm_encode failed");
  }
  state.SetItemsProcessed(state.iterations() * 20 * BenchmarkLines().size());
}
// The work happens in a child process, which this process's CPU time leaves out, so wall time is
// measured.
BENCHMARK(BM_SpmEncodeTool)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"bpe"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

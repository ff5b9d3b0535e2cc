// NormalizeString over mixed text (ASCII with Japanese, Arabic and Thai
// runs) and over plain ASCII, in bytes per second.
#include <string>

#include "benchmark/benchmark.h"
#include "nlp/postproc/internal/unicode_normalizer.h"

namespace {

void BM_NormalizeStringMixed(benchmark::State& state) {
  std::string text;
  while (text.size() < 4096) {
    text += "The price is ５０％ ｶﾞｲﾄﾞ か\u3099 \u0627\u064E\u060C \u0E55 items, ok. ";
  }
  for (auto _ : state) benchmark::DoNotOptimize(nlp::UnicodeNormalizer::NormalizeString(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_NormalizeStringMixed);

void BM_NormalizeStringAscii(benchmark::State& state) {
  std::string text;
  while (text.size() < 4096) text += "The quick brown fox jumps over the lazy dog. ";
  for (auto _ : state) benchmark::DoNotOptimize(nlp::UnicodeNormalizer::NormalizeString(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_NormalizeStringAscii);

}  // namespace

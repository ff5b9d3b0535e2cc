// NormalizeString over mixed text (ASCII with Japanese, Arabic and Thai
// runs) and over plain ASCII, in bytes per second; ICU's NFKC of the same
// mixed text as the baseline.
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <string>

#include "benchmark/benchmark.h"
#include "nlp/common/unicode_normalizer.h"

namespace {

std::string NormalizerMixedText() {
  std::string text;
  while (text.size() < 4096) {
    text += "The price is ５０％ ｶﾞｲﾄﾞ か\u3099 \u0627\u064E\u060C \u0E55 items, ok. ";
  }
  return text;
}

void BM_NormalizeStringMixed(benchmark::State& state) {
  const std::string text = NormalizerMixedText();
  for (auto _ : state) benchmark::DoNotOptimize(nlp::UnicodeNormalizer::NormalizeString(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_NormalizeStringMixed);

void BM_IcuNfkcMixed(benchmark::State& state) {
  const std::string text = NormalizerMixedText();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  for (auto _ : state) {
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    nfkc->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                        sink, nullptr, status);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_IcuNfkcMixed);

void BM_NormalizeStringAscii(benchmark::State& state) {
  std::string text;
  while (text.size() < 4096) text += "The quick brown fox jumps over the lazy dog. ";
  for (auto _ : state) benchmark::DoNotOptimize(nlp::UnicodeNormalizer::NormalizeString(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_NormalizeStringAscii);

}  // namespace

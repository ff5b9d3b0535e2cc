// PostProcessString of a 25-token English sentence through the Latin
// post-processor (the common case), time per sentence.
#include "benchmark/benchmark.h"
#include "nlp/postproc/legacy/latin_postprocessor.h"

namespace {

constexpr char kTwentyFiveTokens[] =
    "the committee , which met on 3 / 4 , said it does n't expect \" major \" "
    "changes to plans ( yet ) .";

void BM_LatinPostProcessString(benchmark::State& state) {
  const nlp::legacy_postproc::LatinPostProcessor pp(i18n::languages::ENGLISH);
  PreProcText text;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pp.PostProcessString(i18n::languages::ENGLISH, kTwentyFiveTokens,
                                                  "The source.", false, false, &text));
  }
}
BENCHMARK(BM_LatinPostProcessString)->Unit(benchmark::kMicrosecond);

}  // namespace

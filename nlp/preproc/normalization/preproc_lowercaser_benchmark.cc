// The lowercaser's Tokenize over a 20-word mixed-case sentence, beside the
// bare ICU loop it is built on: ucasemap_utf8ToLower of the same tokens with
// one case map, each into a string of its own. Every lowercaser iteration
// starts from a fresh copy of the segment; BM_SegmentCopy is that copy
// alone.
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "benchmark/benchmark.h"
#include "nlp/preproc/pipeline/extended_preproc_options.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/normalization/preproc_lowercaser.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "unicode/ucasemap.h"

namespace {

// The array form matters: sizeof(kMixedCase) - 1 below is the text's byte count without the
// closing NUL, which a char pointer would not give.
constexpr char kMixedCase[] =
    "The Quick BROWN Fox Jumps over THE Lazy Dog While the SMALL Cat Watches "
    "From a WARM Window This Afternoon Ünd Ölçü";

// The text is passed as not yet tokenized, to be sanitised, and cut into tokens at spaces alone.
nlp::Segment LowercaserBenchmarkSegment() {
  return nlp::PreprocUtilities::ConvertTextToSegment(kMixedCase, false, true, " ");
}

void BM_LowercaserTokenize(benchmark::State& state) {
  nlp::PreprocComponentFactory factory;
  // The pointer is never deleted here, and the factory stays in scope for the whole loop.
  nlp::PreprocComponent* lc = factory.CreateComponent("PreprocLowercaser/lc:activate_languages=");
  if (lc == nullptr) {
    state.SkipWithError("no lowercaser");
    return;
  }
  nlp::ExtendedPreprocOptions options(i18n::languages::ENGLISH);
  // Outside inference a token is lower-cased with a probability; inference mode keeps the work the
  // same in every iteration.
  options.inference_mode = true;
  const nlp::Segment pristine = LowercaserBenchmarkSegment();
  nlp::Segment segment;
  for (auto _ : state) {
    // Tokenize changes the segment in place, so without this reset every later iteration would
    // meet text that is already lower case.
    segment = pristine;
    nlp::TokenizableSegment view(&segment);
    const absl::Status status = lc->Tokenize(options, {&view});
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(segment.token(0).raw().data());
  }
  // Spaces count as processed bytes in all three benchmarks, which keeps their rates comparable.
  state.SetBytesProcessed(state.iterations() * (sizeof(kMixedCase) - 1));
}
BENCHMARK(BM_LowercaserTokenize);

void BM_SegmentCopy(benchmark::State& state) {
  const nlp::Segment pristine = LowercaserBenchmarkSegment();
  nlp::Segment segment;
  for (auto _ : state) {
    segment = pristine;
    benchmark::DoNotOptimize(segment.token(0).raw().data());
  }
  state.SetBytesProcessed(state.iterations() * (sizeof(kMixedCase) - 1));
}
BENCHMARK(BM_SegmentCopy);

void BM_BareUcasemapLoop(benchmark::State& state) {
  const std::vector<std::string> tokens = absl::StrSplit(kMixedCase, ' ');
  UErrorCode error = U_ZERO_ERROR;
  // Opened once, outside the timed loop, so the cost of opening is not measured.
  UCaseMap* case_map = ucasemap_open("en", 0, &error);
  std::vector<std::string> lowered(tokens.size());
  for (auto _ : state) {
    for (size_t i = 0; i < tokens.size(); ++i) {
      const std::string& token = tokens[i];
      std::string& out = lowered[i];
      // The input's size is enough room because no letter of this sentence grows: Ü and ü both
      // take 2 bytes.
      out.assign(token.size(), '\0');
      // Reset for each token, since ICU calls do nothing when handed a failed status.
      UErrorCode status = U_ZERO_ERROR;
      const int32_t n = ucasemap_utf8ToLower(case_map, out.data(), static_cast<int32_t>(out.size()),
                                             token.data(), static_cast<int32_t>(token.size()),
                                             &status);
      out.resize(n);
    }
    benchmark::DoNotOptimize(lowered.data());
  }
  ucasemap_close(case_map);
  state.SetBytesProcessed(state.iterations() * (sizeof(kMixedCase) - 1));
}
BENCHMARK(BM_BareUcasemapLoop);

}  // namespace

BENCHMARK_MAIN();

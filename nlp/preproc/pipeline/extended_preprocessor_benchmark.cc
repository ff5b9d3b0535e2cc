// The floor of every preprocessing run: PreprocessUsingText of a 20-word
// sentence with an empty todo (text to segments, then surface
// rearrangement), and Sanitize, which that conversion runs first.
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "nlp/preproc/pipeline/extended_preproc_options.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/segments/preproc_utilities.h"

namespace {

constexpr char kTwentyWords[] =
    "The quick brown fox jumps over the lazy dog while the small cat watches "
    "from a warm window this afternoon.";

// The ê and è make the accented case carry bytes above 0x7F, so Sanitize is timed on non-ASCII
// input as well as on plain ASCII.
constexpr char kTwentyWordsAccented[] =
    "Le renard brun saute par-dessus le chien paresseux pendant que le petit "
    "chat regarde depuis une fenêtre chaude cet après-midi.";

// The preprocessor is built before the loop, so only the run is timed. The segments vector can be
// reused by each iteration because a run replaces its contents instead of appending.
void BM_PreprocessUsingTextEmptyTodo(benchmark::State& state) {
  const nlp::ExtendedPreprocessor epp("", "", "", "", false, false);
  const nlp::ExtendedPreprocOptions options;
  std::vector<nlp::Segment> segments;
  for (auto _ : state) {
    const absl::Status status = epp.PreprocessUsingText(options, "", kTwentyWords, &segments);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(segments.data());
  }
  // sizeof counts the terminating NUL of the array, which the run never sees as text, hence the
  // minus one.
  state.SetBytesProcessed(state.iterations() * (sizeof(kTwentyWords) - 1));
}
BENCHMARK(BM_PreprocessUsingTextEmptyTodo);

void BM_Sanitize(benchmark::State& state, const char* text) {
  // Copying into a string before the loop keeps that cost out of the timing, and size() leaves out
  // the NUL.
  const std::string input(text);
  for (auto _ : state) {
    std::string sanitized = nlp::PreprocUtilities::Sanitize(input);
    benchmark::DoNotOptimize(sanitized.data());
  }
  state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK_CAPTURE(BM_Sanitize, ascii, kTwentyWords);
BENCHMARK_CAPTURE(BM_Sanitize, accented, kTwentyWordsAccented);

}  // namespace

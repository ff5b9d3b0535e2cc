// A pre-processing chain from a package's spec list (components, their
// options and serialized models) run over text. Input: fields holding the
// spec list, the todo and the run's options, then the text. A chain that
// cannot be built says why in its status and fails every run; one that can
// runs any todo over any text to a result or an error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "nlp/preproc/pipeline/extended_preproc_options.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/segments/segment.pb.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(extended_preprocessor_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string spec = in.Field();
  const std::string todo = in.Field();
  const std::string option_text = in.Field();
  const std::string text(in.Rest());

  nlp::ExtendedPreprocOptions options("de", /*normalize=*/true);
  (void)options.AddOptions(option_text);
  nlp::ExtendedPreprocessor preprocessor(spec, "", "", "", /*use_shared_factory=*/false, false);
  std::vector<nlp::Segment> segments;
  const absl::Status run = preprocessor.PreprocessUsingText(options, todo, text, &segments);
  if (!preprocessor.status().ok()) {
    FUZZ_CHECK(!run.ok()) << "a run of a chain that could not be built succeeded";
    return 0;
  }
  (void)preprocessor.PreprocessUsingSegments(options, todo, &segments);
  (void)preprocessor.GetReducedTodoString(todo, option_text);
  return 0;
}

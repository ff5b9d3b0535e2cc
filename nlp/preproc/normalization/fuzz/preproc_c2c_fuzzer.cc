// "PreprocC2C" options from a spec list run over text, and the converter
// beneath it on the raw bytes. A refused option string leaves a component
// that will not run; an accepted one converts every token to text of the
// same length, ill-formed bytes included.
//
// Input: the option string as a field, a byte for the run's language and
// one for a direct conversion's direction, then the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "i18n/cjk/c2c/c2c_converter.h"
#include "nlp/preproc/pipeline/extended_preproc_options.h"
#include "nlp/preproc/normalization/preproc_c2c.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(preproc_c2c_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string option_text = in.Field();
  const auto language = static_cast<i18n::languages::Language>(in.Byte() % 183);
  const auto direction = static_cast<C2CDirection>(in.Byte() % 4);
  const std::string text(in.Rest());

  nlp::PreprocC2C c2c;
  const absl::Status initialized = c2c.Initialize(option_text);
  nlp::Segment segment =
      nlp::PreprocUtilities::ConvertTextToSegment(text, false, false, " ");
  std::vector<size_t> lengths;
  for (const nlp::Token& token : segment.token()) lengths.push_back(token.surface().size());
  nlp::TokenizableSegment view(&segment);
  const absl::Status run =
      c2c.Tokenize(nlp::ExtendedPreprocOptions(language), {&view});
  if (!initialized.ok()) {
    FUZZ_CHECK(!run.ok()) << "a component that failed to initialise ran";
    return 0;
  }
  FUZZ_CHECK(run.ok()) << run;
  FUZZ_CHECK(segment.token_size() == static_cast<int>(lengths.size()));
  for (int i = 0; i < segment.token_size(); ++i) {
    FUZZ_CHECK(segment.token(i).surface().size() == lengths[i]) << "token " << i;
  }

  static const C2CConverter* const converter = new C2CConverter();
  std::string converted = text;
  const bool ok = converter->ConvertString(&converted, direction);
  FUZZ_CHECK(ok == !text.empty());
  FUZZ_CHECK(converted.size() == text.size());
  return 0;
}

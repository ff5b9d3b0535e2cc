// The tokenizing front ends and the WordPiece component as a package's spec
// list builds them: options (and a WordPiece model) from the package, then
// a run over a small segment. Input: a switch byte (bits 0-1 the component:
// universal preprocessing, UPP2, WordPiece, WordPiece with the model field
// as its model; bit 2 tokenized input; bits 4-5 the language), fields with
// the options, the model bytes, the per-call "apply_upp2_on_tokenized_text"
// value and one mark per token (1 meta, 2 context, 3 and up a byte range
// of its own), then the text. Options that do not initialise give an error
// status; any run ends in a result or an error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/pipeline/extended_preproc_options.h"
#include "nlp/preproc/pipeline/preproc_component.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "nlp/preproc/segments/segment.pb.h"
#include "strings/encoding/encodings.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(preproc_front_ends_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const std::string options_text = in.Field();
  const std::string model = in.Field();
  const std::string apply_on_tokenized = in.Field();
  const std::string marks = in.Field();
  const std::string text(in.Rest().substr(0, 4096));

  static constexpr const char* kFrontEndTypes[] = {
      "PreprocUniversalPreprocessing", "PreprocUpp2", "PreprocWordPieceModelMobile",
      "PreprocWordPieceModelMobile"};
  const int component = switches & 3;
  std::string spec = absl::StrCat(kFrontEndTypes[component], "/fuzzed");
  if (!options_text.empty()) absl::StrAppend(&spec, ":", options_text);
  if (component == 3) {
    std::string base32;
    TOLVAx_strings::Base32Escape(model, &base32);
    absl::StrAppend(&spec, ":model_pb_base32_str=#BINDATA#", base32.size(), ":", base32);
  }
  nlp::PreprocComponentFactory factory;
  absl::StatusOr<nlp::PreprocComponent*> created = factory.CreateComponentWithStatus(spec);
  if (!created.ok()) return 0;
  const nlp::PreprocComponent& front_end = **created;

  static constexpr i18n::languages::Language kFrontEndLanguages[] = {
      i18n::languages::ENGLISH, i18n::languages::TAMIL, i18n::languages::UNKNOWN_LANGUAGE,
      i18n::languages::JAPANESE};
  nlp::ExtendedPreprocOptions options(kFrontEndLanguages[(switches >> 4) & 3]);
  options.input_is_tokenized = (switches & 4) != 0;
  if (!apply_on_tokenized.empty()) {
    options.options[nlp::ExtendedPreprocOptions::kApplyUpp2OnTokenizedText] = apply_on_tokenized;
  }

  nlp::Segment segment = nlp::PreprocUtilities::ConvertTextToSegment(
      text, options.input_is_tokenized, /*sanitize_input=*/true, " ");
  for (int i = 0; i < segment.token_size() && i < static_cast<int>(marks.size()); ++i) {
    const uint8_t mark = static_cast<uint8_t>(marks[i]);
    nlp::TokenizableSegment view(&segment);
    if (mark == 1) view.AddTokenAnnotation(i, nlp::TokenAnnotation::META_TOKEN);
    if (mark == 2) view.AddTokenAnnotation(i, nlp::TokenAnnotation::CONTEXT_TOKEN);
    if (mark >= 3) {
      // A byte range that another component got wrong.
      nlp::TokenAnnotation* bytes =
          view.AddTokenAnnotation(i, nlp::TokenAnnotation::BEGIN_AND_END_BYTES);
      bytes->clear_label();
      bytes->add_label()->set_value(mark % 16 == 3 ? -mark : mark);
      bytes->add_label()->set_value(mark / 2);
      view.AddTokenAnnotation(i, mark % 2 == 0 ? nlp::TokenAnnotation::CONTEXT_TOKEN
                                               : nlp::TokenAnnotation::META_TOKEN);
    }
  }

  const int tokens_before = segment.token_size();
  if (front_end.GetMode() == nlp::PREPROC_ANNOTATE) {
    nlp::AnnotatableSegment view(&segment);
    const absl::Status status = front_end.Annotate(options, {&view});
    FUZZ_CHECK(segment.token_size() == tokens_before)
        << "annotating changed the token count: " << status;
  } else {
    nlp::TokenizableSegment view(&segment);
    (void)front_end.Tokenize(options, {&view});
  }
  return 0;
}

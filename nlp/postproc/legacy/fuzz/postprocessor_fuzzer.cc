// The post-processors over a model's output: either the selector's
// component of a language, or a component made from a spec with its
// options (a package's "LatinPostprocessor/en:language=ENGLISH"). Input: a
// switch byte (bit 0 partial sentence, bit 1 title, bit 2 spec), a language
// byte, fields holding the spec and the source sentence, then the
// translation (tabs between units, spaces between tokens). Whatever the
// text, a post-processor keeps the number of tokens.
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "i18n/languages/language.pb.h"
#include "nlp/postproc/legacy/post_processor_selector.h"
#include "nlp/postproc/postproc_component.h"
#include "nlp/postproc/postproc_component_factory.h"
#include "nlp/preproc/text/preproc_text.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(postprocessor_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const uint8_t language_byte = in.Byte();
  const std::string spec = in.Field();
  const std::string source = in.Field();
  const std::string translation(in.Rest());
  const bool partial = (switches & 1) != 0;
  const bool title = (switches & 2) != 0;

  PreProcText text;
  if ((switches & 4) != 0) {
    // A factory of this input's own: specs from packages do not pile up.
    nlp::PostprocComponentFactory factory;
    nlp::PostprocComponent* component = factory.CreateComponent(spec);
    if (component == nullptr) return 0;
    text.Set(translation);
    const int tokens = text.NTokens();
    (void)component->Postprocess(
        nlp::PostprocOptions(component->Language(), source, partial, title), &text);
    FUZZ_CHECK(text.NTokens() == tokens) << "tokens " << tokens << " became " << text.NTokens();
  } else {
    // The selector serves the languages below 183.
    const auto language = static_cast<i18n::languages::Language>(language_byte % 183);
    const absl::Status status =
        nlp::legacy_postproc::PostProcessorSelector::GetSingletonPostProcessorSelector()
            ->PostProcessString(language, translation, source, partial, title, &text);
    FUZZ_CHECK(status.code() != absl::StatusCode::kInternal) << status;
  }
  (void)text.GetRawString(" ", "\n");
  return 0;
}

// PreprocAddTrgLangToken: puts the target-language meta token "<2xx>" in
// front of the first segment that has tokens, the code taken from the
// "2xx" option of the call. Registered as "PreprocAddTrgLangToken"; runs in
// the tokenize phase.
//
//   options.options[ExtendedPreprocOptions::k2xx] = "fil";   // "<2tl>"
//
// Options: skip_in_training (skip_operation, its former name),
// enforce_backward_compatible_language_code (default true: the older codes
// of GetBackwardsCompatibleLanguageCode), strict (a missing code is an
// error).
#ifndef TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_ADD_TRG_LANG_TOKEN_H_
#define TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_ADD_TRG_LANG_TOKEN_H_

#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/preproc/pipeline/preproc_component.h"

namespace nlp {

class PreprocAddTrgLangToken : public PreprocComponent {
 public:
  PreprocAddTrgLangToken();
  ~PreprocAddTrgLangToken() override;

  absl::Status Initialize(absl::string_view options) override;
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override;

 private:
  bool skip_in_training_ = false;
  bool enforce_backward_compatible_language_code_ = true;
  bool strict_ = false;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_ADD_TRG_LANG_TOKEN_H_

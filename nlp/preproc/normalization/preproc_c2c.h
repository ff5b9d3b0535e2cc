// PreprocC2C: converts every token between simplified and traditional
// Chinese characters (C2CConverter). Registered as "PreprocC2C"; runs in the
// tokenize phase and sets each token's raw and surface to the converted
// surface.
//
//   PreprocC2C/c2c:direction=SC2TC                          every language
//   PreprocC2C/c2c:direction=TC2SC:activate_languages=zh-TW  one language
//
// Options: direction ("SC2TC" or "TC2SC", exactly; required),
// activate_languages (codes or names; empty means every language). The
// flag c2c_converter chooses the converter implementation.
#ifndef TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_C2C_H_
#define TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_C2C_H_

#include <memory>
#include <set>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/c2c/c2c_converter.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/pipeline/preproc_component.h"

namespace nlp {

class PreprocC2C : public PreprocComponent {
 public:
  PreprocC2C();
  ~PreprocC2C() override;

  absl::Status Initialize(absl::string_view options) override;
  // OK, also when the options' language is not activated (nothing is
  // touched). FailedPrecondition before a successful Initialize,
  // InvalidArgument for a null segment.
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override;

 private:
  std::set<i18n::languages::Language> activate_languages_;
  C2CDirection direction_ = static_cast<C2CDirection>(0);
  std::unique_ptr<C2CConverter> converter_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_C2C_H_

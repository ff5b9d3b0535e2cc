// PreprocLowercaser: lower-cases every token with the case rules of the
// segment's language (Turkish "I" gives dotless "ı"). Registered as
// "PreprocLowercaser"; runs in the tokenize phase.
//
//   PreprocLowercaser/lc:activate_languages=          every language
//   PreprocLowercaser/lc:activate_languages=en,de     English and German only
//
// Outside inference each token is lower-cased with probability
// `proportion_train`; in inference every token is, unless
// `skip_in_inference`. Meta tokens keep their case. A few languages
// without case rules of their own (MANX, VOLAPUK and others) are never
// lower-cased.
//
// Options: proportion_train (float), skip_in_inference (boolean),
// activate_languages (comma-separated codes or names).
#ifndef TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_LOWERCASER_H_
#define TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_LOWERCASER_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/pipeline/preproc_component.h"

struct UCaseMap;

namespace nlp {

class PreprocLowercaser : public PreprocComponent {
 public:
  // One ICU case map, opened for one language.
  class LowerCaseConverter {
   public:
    // A case map that ICU cannot open is logged and left null.
    explicit LowerCaseConverter(i18n::languages::Language language);
    LowerCaseConverter(const LowerCaseConverter&) = delete;
    LowerCaseConverter& operator=(const LowerCaseConverter&) = delete;
    ~LowerCaseConverter();

    // InvalidArgument "casemap is nullptr" without a case map. Other ICU
    // errors are logged and the text converted so far is returned.
    absl::StatusOr<std::string> ToLower(absl::string_view text) const;

   private:
    UCaseMap* case_map_ = nullptr;
  };

  PreprocLowercaser();
  ~PreprocLowercaser() override;

  absl::Status Initialize(absl::string_view options) override;
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override;

  // Makes a converter for every language of `languages` (all when empty)
  // that is not excluded; one slot per language value.
  absl::Status InitializeCaseConverters(absl::string_view languages);

  // The number of converters made.
  int NumConverters() const;

 private:
  float proportion_train_ = 1.0;
  bool skip_in_inference_ = false;
  const std::set<i18n::languages::Language> excluded_languages_;
  // Indexed by language value; null where a language has no converter.
  std::vector<std::unique_ptr<LowerCaseConverter>> converters_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_LOWERCASER_H_

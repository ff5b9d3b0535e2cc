// PreprocB2A: British spellings become American ones, token by token,
// keeping the word's capitalisation ("Colour" gives "Color"). Registered as
// "PreprocB2A"; acts on English segments only.
//
//   PreprocB2A/b2a                   rewrites raw and surface (tokenize)
//   PreprocB2A/b2a:mode=annotate     records surface replacements
//
// Options: mode (tokenize or annotate), use_tokenizer (tokenize mode only;
// accepted for older specs, no effect). The table is b2a_spelling_data.h.
#ifndef TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_B2A_H_
#define TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_B2A_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/preproc/pipeline/preproc_component.h"

namespace nlp {

class PreprocB2A : public PreprocComponent {
 public:
  PreprocB2A();
  ~PreprocB2A() override;

  absl::Status Initialize(absl::string_view options) override;
  // Always OK.
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override;
  // InvalidArgument for a null segment (the ones before it stay changed).
  absl::Status Annotate(const ExtendedPreprocOptions& options,
                        const std::vector<AnnotatableSegment*>& segments) const override;

  // The pieces of a token that are looked up: its surface.
  std::vector<std::string> GetTokenParts(const Token& token) const;

 private:
  // The American spelling of `word` in the word's capitalisation; false
  // (and `*out` untouched) when the word is not in the table.
  bool Replace(absl::string_view word, std::string* out) const;

  // Lower-case British spelling to lower-case American spelling.
  std::unordered_map<std::string, std::string> spellings_;
  bool use_tokenizer_ = false;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_B2A_H_

// PreprocUniversalPreprocessing: the tokenizer of translation requests. It
// runs the universal preprocessor engine over each segment's text with its
// own todo, then splits hyphenated words, splits tokens at separator
// characters and normalises each word, and rebuilds the segment with the
// user's input recorded as its USER_INPUT annotation. Registered as
// "PreprocUniversalPreprocessing" in the group "nlp::PreprocComponent".
//
//   PreprocUniversalPreprocessing/upp:use_offline_settings=true
//   PreprocUniversalPreprocessing/upp_noseg:upp_todo="left:finalpunct:right"
//
// Options: upp_todo (the engine's operations; the engine's default todo
// without it), use_offline_settings (a boolean; true selects
// kOfflineTodo, whatever upp_todo says), skip_pre_normalization (a
// boolean, accepted and not used) and skip_post_normalization (a boolean;
// true leaves out the separator split and the word normalisation). With
// the per-call option "apply_upp2_on_tokenized_text" true, each word token
// is re-tokenised in place instead, and the token count stays.
#ifndef TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_UNIVERSAL_PREPROCESSING_H_
#define TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_UNIVERSAL_PREPROCESSING_H_

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/preproc/pipeline/preproc_component.h"

namespace nlp {

class PreprocUniversalPreprocessing : public PreprocComponent {
 public:
  using UppToken = universal_preprocessor::Token;

  static constexpr absl::string_view kOfflineTodo =
      "left:finalpunct:emoticons:right:punctseq:symboldquot:symbolbrack:units:num:symbolsep:"
      "symbolmisc:symbolcons:contractions_light:dates:pomar_segment:";
  static constexpr absl::string_view kHyphenTodo = "upp1_hyphen_splitter";

  PreprocUniversalPreprocessing();
  ~PreprocUniversalPreprocessing() override;

  // Unknown keys and booleans that do not parse are InvalidArgument.
  absl::Status Initialize(absl::string_view options) override;
  // Every segment in order; the first failure is returned and the later
  // segments stay as they were. Unless the input is tokenized, the segments
  // must then carry consistent user inputs (InvalidArgument otherwise).
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override;

  // Tokenises the whole segment: its raw text, or its token texts when the
  // input is tokenized.
  absl::Status ApplyUpp2OnRawText(const ExtendedPreprocOptions& options,
                                  TokenizableSegment* segment) const;
  // Replaces the text of each word token by its pieces joined with spaces.
  absl::Status ApplyUpp2OnTokenizedText(const ExtendedPreprocOptions& options,
                                        TokenizableSegment* segment) const;

  // The token post-processing steps, in the order they run.
  // A lone "-" becomes "--"; other tokens holding a hyphen, unless they are
  // URLs or e-mail addresses, are cut by the engine's hyphen operation.
  absl::Status SplitHyphenatedWords(const ExtendedPreprocOptions& options,
                                    std::vector<UppToken>* tokens) const;
  // Cuts tokens at white space and at invisible separators; characters that
  // are not interchange-valid become separators too. Offsets follow.
  void SplitMultiWords(const ExtendedPreprocOptions& options, std::vector<UppToken>* tokens) const;
  // Normalises each token's text and drops the tokens it empties.
  void NormalizeAfterUPP2(const ExtendedPreprocOptions& options,
                          std::vector<UppToken>* tokens) const;
  void NormalizeSingleWordAfterUPP2(const ExtendedPreprocOptions& options,
                                    std::string* word) const;
  // Decomposes Lao, Tamil and Tibetan multigraphs and folds the Ethiopic
  // and Bengali full stops.
  void NormalizeMultigraphs(std::string* word) const;

  // Stores `user_input` as the segment's only USER_INPUT label, spanning all
  // its tokens.
  void SetUserInputAnnotation(absl::string_view user_input, TokenizableSegment* segment) const;

  // The engine's tests, without their log lines: a text holding a '.' and
  // not ending in one of the engine's kSymbolsTrailingURL that is a URL or
  // an e-mail address; a text ending in one of those symbols.
  bool IsUrlOrEmail(absl::string_view text) const;
  bool EndsWithTrailingSymbol(absl::string_view text) const;

  const std::string& todo() const { return todo_; }

 private:
  // The post-processing that follows the engine in both paths.
  absl::Status PostProcess(const ExtendedPreprocOptions& options,
                           std::vector<UppToken>* tokens) const;

  std::string todo_;
  bool skip_pre_normalization_ = false;
  bool skip_post_normalization_ = false;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_UNIVERSAL_PREPROCESSING_H_

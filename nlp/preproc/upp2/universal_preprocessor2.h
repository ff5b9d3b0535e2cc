// UniversalPreprocessor2, the universal preprocessor engine: turns UTF-8
// text into tokens (words, punctuation, numbers, tags, URLs, ...) with the
// byte offsets of their text in the input. Each input token is normalised
// (punctuation, digits and full-width forms of many scripts folded to ASCII,
// white space and invisible separators turned into spaces, half-width
// katakana made full width), cut at markup tags, spaces and script changes,
// and the pieces that must stay whole are fixed; then the rule components of
// a "todo" (operation names joined by ':') run on every unfixed piece. The
// tokens come back with the input's own bytes and offsets.
//
//   const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
//   std::vector<Token> tokens;
//   RETURN_IF_ERROR(upp->SafeTokenize(i18n::languages::UNKNOWN_LANGUAGE,
//                                     "left:finalpunct:right", "(Hello.)", &tokens));
//   // ( Hello . )
//
// A todo naming an operation the engine lacks fails with the component
// factory's NotFound status. Everything is const after construction (the
// patterns compile once, on first use) and may be used from several threads.
#ifndef TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROCESSOR2_H_
#define TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROCESSOR2_H_

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/call_once.h"
#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/segments/preproc_segment.h"
#include "nlp/preproc/upp2/universal_token_matcher.h"
#include "nlp/preproc/upp2/upp2_script.h"

class OffsetMap;

namespace re2 {
class RE2;
}  // namespace re2

namespace nlp {
namespace universal_preprocessor {

class UniversalPreprocComponent;
class UniversalPreprocComponentFactory;

// The engine's 22 operations: comma-separated component specs (with a
// trailing comma), and the word segmenter's spec.
extern const absl::string_view kUniversalPreprocComponents;
extern const absl::string_view kUniversalPreprocPomarSlimSegmenter;

class UniversalPreprocessor2 {
 public:
  struct UPP2Options {};

  // The characters that end a URL only as punctuation after it.
  static constexpr absl::string_view kSymbolsTrailingURL = ",.!?:;|\\\"'`()[]<>{}";

  // The process's engine, built on first use.
  static const UniversalPreprocessor2* GetSingleton();

  UniversalPreprocessor2();
  explicit UniversalPreprocessor2(const UPP2Options& options);
  UniversalPreprocessor2(const UniversalPreprocessor2&) = delete;
  UniversalPreprocessor2& operator=(const UniversalPreprocessor2&) = delete;
  ~UniversalPreprocessor2();

  // The flag universal_preproc_todo.
  static std::string GetDefaultTodo();

  // The components that `todo` names, in order (empty pieces skipped); the
  // factory's NotFound status for a name it does not know. The last todo's
  // list is cached process-wide.
  absl::StatusOr<std::vector<UniversalPreprocComponent*>> GetOperations(
      absl::string_view todo) const;

  // Each clears `tokenized_text` first. Without a language, UNKNOWN_LANGUAGE
  // (the language is then guessed from kana and bopomofo); without a todo,
  // GetDefaultTodo(). A text is one input token from 0 to its length.
  absl::Status SafeTokenize(absl::string_view text, std::vector<Token>* tokenized_text) const;
  absl::Status SafeTokenize(i18n::languages::Language language_hint, absl::string_view text,
                            std::vector<Token>* tokenized_text) const;
  absl::Status SafeTokenize(i18n::languages::Language language_hint, absl::string_view todo,
                            absl::string_view text, std::vector<Token>* tokenized_text) const;
  absl::Status SafeTokenize(i18n::languages::Language language_hint, absl::string_view todo,
                            const std::list<Token>& input_text,
                            std::vector<Token>* tokenized_text) const;

  // SafeTokenize that logs a failure and then gives no tokens.
  void Tokenize(absl::string_view text, std::vector<Token>* tokenized_text) const;
  void Tokenize(i18n::languages::Language language_hint, absl::string_view text,
                std::vector<Token>* tokenized_text) const;
  void Tokenize(i18n::languages::Language language_hint, absl::string_view todo,
                absl::string_view text, std::vector<Token>* tokenized_text) const;
  void Tokenize(i18n::languages::Language language_hint, absl::string_view todo,
                const std::list<Token>& input_text, std::vector<Token>* tokenized_text) const;

  // CHINESE at the first bopomofo letter, JAPANESE at the first kana, else
  // UNKNOWN_LANGUAGE (Han alone decides nothing).
  i18n::languages::Language DetectTextLanguage(absl::string_view text) const;

  // The token texts joined with single spaces.
  static std::string GetText(const std::vector<Token>& tokens);
  // The singleton's default-todo tokens of the Normalize()d text, as
  // GetText; "" when the default todo cannot be served.
  static std::string GetTokenizedText(absl::string_view text);

  // The pre-split passes over the working list (offsets into the normalised
  // text): anchor and line-break tags become fixed tokens; tokens are cut at
  // spaces; tokens are cut where the writing system changes.
  void GetTagSeparatedTokens(std::list<Token>* tokens) const;
  void GetWhitespaceSeparatedTokens(std::list<Token>* tokens) const;
  void GetScriptSeparatedTokens(std::list<Token>* tokens) const;
  // Fixes `*it` if it is one character, an ASCII word, a number, a listed
  // token, an abbreviation, a URL or e-mail address, or a hashtag/mention.
  void GetFixedTokenAnnotation(const std::list<Token>& tokens,
                               std::list<Token>::iterator it) const;

  bool IsTag(const std::string& s) const;
  bool IsGenericAbbreviation(absl::string_view text) const;
  bool IsUrlOrEmail(const std::string& s) const;
  bool IsTwitterLink(absl::string_view text) const;
  static bool EndsWithTrailingSymbol(absl::string_view text);

  // The normalised text and, for each of its characters, at the position
  // of its first byte, the input byte it comes from (-1 inside characters
  // and past the end); the entry at the text's length holds the input's
  // length. The offsets have 4 entries per input byte. An ill-formed input
  // byte becomes U+FFFD (three bytes) mapped to that one byte. The language
  // is not consulted.
  std::pair<std::string, std::vector<int32_t>> NormalizeCharacters(
      i18n::languages::Language language, absl::string_view text) const;

  // `tokens` (over the normalised text) with the input's bytes as texts and
  // their input offsets plus `base`. A token that does not start and end on
  // a mapped position keeps its text and gets the raw offsets (possibly -1),
  // logged as "Bad token".
  std::list<Token> UnNormalizeCharacters(absl::string_view input,
                                         const std::vector<int32_t>& offsets, int32_t base,
                                         const std::list<Token>& tokens) const;

  // Replaces `*it` in `tokens` by `new_tokens`: each with ASCII white space
  // stripped, its own is_fixed, and offsets that run on from the replaced
  // token's begin. Returns the first inserted token, or with `after` the
  // token that followed the replaced one. New tokens that do not add up to
  // the replaced token are logged as an invalid splice; an empty splice is
  // logged and changes nothing.
  std::list<Token>::iterator SplitToken(const std::vector<Token>& new_tokens,
                                        std::list<Token>* tokens, std::list<Token>::iterator it,
                                        bool after) const;

  // Normalize(UNKNOWN_LANGUAGE, text, nullptr, false).
  static void Normalize(std::string* text);
  // Ill-formed bytes become spaces, then the text is normalised for display
  // (edits recorded in `offset_map` when given), and for MALAYALAM or
  // `malayalam` the chillu letters are made atomic. BURMESE and HAWAIIAN
  // are not supported: logged, and the text is left as it was.
  static void Normalize(i18n::languages::Language language, std::string* text,
                        OffsetMap* offset_map, bool malayalam);

 private:
  void FillNormalizationMap();
  // The component a todo names, made on first use.
  absl::StatusOr<UniversalPreprocComponent*> ComponentNamed(absl::string_view name) const;

  // Lists the engine's own built-in tokens that stay whole.
  UniversalTokenMatcher token_matcher_;
  // A pattern compiled on its first use: most texts never need most of
  // them, and compiling all of them made every process start slower.
  class LazyPattern {
   public:
    explicit LazyPattern(std::string pattern);
    ~LazyPattern();
    const re2::RE2& operator*() const;

   private:
    const std::string pattern_;
    mutable absl::once_flag once_;
    mutable std::unique_ptr<re2::RE2> compiled_;
  };

  LazyPattern word_;
  LazyPattern number_;
  LazyPattern ordinal_;
  LazyPattern fraction_;
  LazyPattern clock_time_;
  LazyPattern telephone_;
  LazyPattern abbreviation_;
  LazyPattern hashtag_;
  LazyPattern tag_;
  std::set<std::string> tag_names_;
  // Code point to the code point it is folded to; filled at construction.
  absl::flat_hash_map<int32_t, int32_t> normalization_map_;
  // Owns every rule component of the engine.
  std::unique_ptr<UniversalPreprocComponentFactory> factory_;
  // The spec text of each component, by short name and by the text itself.
  absl::flat_hash_map<std::string, std::string> component_specs_;
  // The last todo's operations.
  struct OperationsCache;
  std::unique_ptr<OperationsCache> operations_cache_;
};

}  // namespace universal_preprocessor
}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROCESSOR2_H_

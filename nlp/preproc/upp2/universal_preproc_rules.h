// The universal preprocessor's rule components: punctuation and symbol
// splitters and the lexical rules (contractions, dates, emoticons, numbers,
// clock times, tags, placeholders, long texts, hyphens). Each one rewrites a
// copy of its token's text by inserting spaces and cuts the copy at them, so
// the pieces always hold exactly the token's bytes; pieces that no later
// rule may split again are marked fixed.
//
//   UniversalPreprocComponentFactory factory;
//   ASSIGN_OR_RETURN(UniversalPreprocComponent* units,
//                    factory.CreateComponentWithStatus("UniversalPreprocUnits/units"));
//   units->Tokenize(language, tokens, it, &new_tokens);  // "10:30pm" -> 10:30, pm
//
// The classes register themselves in the component group at load time;
// Tokenize is const and may run on several threads once Initialize is done.
#ifndef TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_RULES_H_
#define TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_RULES_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/upp2/universal_preproc_component.h"

namespace re2 {
class RE2;
}  // namespace re2

namespace nlp {
namespace universal_preprocessor {

#define TOLVA_UPP_RULE_TOKENIZE                                                             \
  void Tokenize(i18n::languages::Language language, const std::list<Token>& tokens,        \
                const std::list<Token>::const_iterator& current,                            \
                std::vector<Token>* new_tokens) const override

// Keeps AT&T-like capitals joined by an ampersand whole and fixed.
class UniversalPreprocAmpersand : public UniversalPreprocComponent {
 public:
  ~UniversalPreprocAmpersand() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  std::unique_ptr<re2::RE2> pattern_;
};

// Splits one or two final marks off a word; an abbreviation keeps its period.
class UniversalPreprocFinalPunct : public UniversalPreprocComponent {
 public:
  static constexpr absl::string_view kPuncts = "!,;:.?";
  ~UniversalPreprocFinalPunct() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  std::unique_ptr<re2::RE2> plain_split_;
  std::unique_ptr<re2::RE2> abbreviation_;
};

// Splits an opening bracket, quote or inverted mark off the start of a word.
class UniversalPreprocLeftOpenings : public UniversalPreprocComponent {
 public:
  static constexpr absl::string_view kOpeningSymbols = "([{\"'`\u00A1\u00BF";
  static constexpr int kMinSequenceLength = 50;
  ~UniversalPreprocLeftOpenings() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  std::unique_ptr<re2::RE2> opening_;
  std::unique_ptr<re2::RE2> year_;
};

// Splits a closing bracket or quote off the end of a word.
class UniversalPreprocRightClosings : public UniversalPreprocComponent {
 public:
  static constexpr absl::string_view kClosingSymbols = ")]}\"'";
  ~UniversalPreprocRightClosings() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  std::unique_ptr<re2::RE2> closing_;
};

// Isolates the first run of three or more ASCII punctuation characters.
class UniversalPreprocPunctSequence : public UniversalPreprocComponent {
 public:
  static const std::string& kPuncts();
  ~UniversalPreprocPunctSequence() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  std::unique_ptr<re2::RE2> run_;
};

// Isolates runs of the characters of one set ("set=brackets", "doublequotes",
// "separators", "misc" or "constrained").
class UniversalPreprocSymbolSeparator : public UniversalPreprocComponent {
 public:
  static constexpr absl::string_view kDoubleQuotes = "\"";
  static constexpr absl::string_view kBrackets = "()[]<>{}";
  static constexpr absl::string_view kSeparators = "!?:;|\\";
  static const absl::string_view kMiscSymbols;
  static constexpr absl::string_view kConstrained = ",\u00B7";

  ~UniversalPreprocSymbolSeparator() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

  // "((" Q(c1) "+)|(" Q(c2) "+)|...)" over the UTF-8 characters of `set`.
  static std::string BuildRegexp(absl::string_view set);
  // The distinct lead bytes of the characters of `set`, ascending.
  static std::string GetStringOfFirstBytesOfUTF8(absl::string_view set);

 private:
  std::vector<std::unique_ptr<re2::RE2>> patterns_;
  std::vector<std::string> replacements_;
  std::string lead_bytes_;
};

// English contractions from a built-in list, elided articles (l', d') and
// possessive 's.
class UniversalPreprocContractions : public UniversalPreprocComponent {
 public:
  struct ContractionEntry {
    i18n::languages::Language language;
    std::string expanded;
  };
  struct ContractionComparator {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  UniversalPreprocContractions();
  ~UniversalPreprocContractions() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

  absl::Status LoadContractionList();
  // The list text in the built-in format (tests give broken ones).
  absl::Status LoadContractionList(absl::string_view list);

 private:
  std::unique_ptr<re2::RE2> elision_;
  std::unique_ptr<re2::RE2> possessive_;
  std::map<std::string, ContractionEntry, ContractionComparator> contractions_;
};

// Cuts years, months and days off CJK date words.
class UniversalPreprocDates : public UniversalPreprocComponent {
 public:
  ~UniversalPreprocDates() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  std::vector<std::unique_ptr<re2::RE2>> patterns_;
};

// Splits an emoticon off the end of a token.
class UniversalPreprocEmoticons : public UniversalPreprocComponent {
 public:
  static const std::vector<std::string>& kEmoticonStrings();
  ~UniversalPreprocEmoticons() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  std::string emoticon_bytes_;
};

// Separates numbers glued to letters of non-Latin scripts.
class UniversalPreprocNumbers : public UniversalPreprocComponent {
 public:
  static const absl::string_view kNonWesternCharacters;
  ~UniversalPreprocNumbers() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  std::unique_ptr<re2::RE2> pattern_;
};

// Splits am/pm off a clock time.
class UniversalPreprocUnits : public UniversalPreprocComponent {
 public:
  ~UniversalPreprocUnits() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  std::unique_ptr<re2::RE2> pattern_;
};

// Splits the first markup tag out of a token and fixes it.
class UniversalPreprocTags : public UniversalPreprocComponent {
 public:
  ~UniversalPreprocTags() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  std::unique_ptr<re2::RE2> pattern_;
};

// Splits numbered placeholders ({1}, {/2}, {3/}) out and fixes them.
class UniversalPreprocPlaceholder : public UniversalPreprocComponent {
 public:
  ~UniversalPreprocPlaceholder() override;
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  std::unique_ptr<re2::RE2> split_;
  std::unique_ptr<re2::RE2> whole_;
};

// Fixes tokens longer than max_len bytes (default 5000) as they are.
class UniversalPreprocLongText : public UniversalPreprocComponent {
 public:
  absl::Status Initialize(absl::string_view options) override;
  TOLVA_UPP_RULE_TOKENIZE;

 private:
  int32_t max_len_ = 5000;
};

// Leaves every token alone.
class UniversalPreprocIdentity : public UniversalPreprocComponent {
 public:
  TOLVA_UPP_RULE_TOKENIZE;
};

// Sets runs of hyphens inside a word apart, except between digits.
class UniversalPreprocUPP1HyphenSplitter : public UniversalPreprocComponent {
 public:
  TOLVA_UPP_RULE_TOKENIZE;
};

#undef TOLVA_UPP_RULE_TOKENIZE

}  // namespace universal_preprocessor
}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_RULES_H_

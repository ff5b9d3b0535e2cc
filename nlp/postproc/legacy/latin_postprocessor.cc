/*
 * Adjusts Latin-script text through casing, character mapping and contractions. RemoveSuffixes and
 * SelectiveTrueCase flatten the units into a string, with spaces between tokens and tabs between
 * units, and fill the text again from it. MergeContractions instead marks existing tokens, and
 * TitleCase rewrites only their raw text. Marks and raw forms are not part of the flattened
 * string, so the order of these steps matters.
 */
#include "nlp/postproc/legacy/latin_postprocessor.h"

#include <vector>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "i18n/languages/language_utils.h"
#include "i18n/utf8/letter.h"
#include "nlp/postproc/internal/char_classes.h"
#include "nlp/postproc/internal/postproc_utilities.h"
#include "nlp/postproc/legacy/vskicu.h"

namespace nlp {
namespace legacy_postproc {
namespace {

// Words after which "n't" is glued on.
const absl::flat_hash_set<std::string>& ContractionFirstTokens() {
  // Entries are lower case because callers lower the token first. "ca", "wo", "sha" and "ai" are
  // what remains of "can't", "won't", "shan't" and "ain't" once "n't" is split off.
  static const auto* words = new absl::flat_hash_set<std::string>{
      "might", "are", "ca",  "could",  "did", "do",  "does", "had",   "has", "have",
      "is",    "need", "ai", "should", "was", "were", "would", "must", "wo",  "sha"};
  return *words;
}

}  // namespace

LatinPostProcessor::LatinPostProcessor(const Language& language)
    : BasePostProcessor(language) {}

// Rebuilds the text from the token texts alone, so raw forms that differ from them are not carried
// over. An empty unit still adds an empty line, which keeps its place between the tabs.
void LatinPostProcessor::RemoveSuffixes(PreProcText* text) const {
  std::vector<std::string> lines;
  lines.reserve(text->NUnits());
  for (int u = 0; u < text->NUnits(); ++u) {
    const TextUnit* unit = text->GetUnit(u);
    std::string line;
    for (int i = 0; i < unit->NTokens(); ++i) {
      if (i > 0) line += ' ';
      line += unit->GetConstToken(i)->text;
    }
    lines.push_back(std::move(line));
  }
  text->Set(absl::StrJoin(lines, "\t"));
}

void LatinPostProcessor::SelectiveTrueCase(absl::string_view source_sentence,
                                           bool is_partial_sentence, bool is_title_or_headline,
                                           PreProcText* text) const {
  VLOG(2) << "source_sentence: '" << source_sentence << "'";
  // The output follows the source: a sentence that starts in lower case, or a partial one, gets no
  // capitals.
  const bool capitalize =
      !is_partial_sentence && !PostprocUtilities::StartsWithLowerCase(source_sentence);
  const char* locale = LanguageCode(GetLanguage());
  std::vector<std::string> lines;
  lines.reserve(text->NUnits());
  for (int u = 0; u < text->NUnits(); ++u) {
    std::vector<std::string> words =
        absl::StrSplit(text->GetUnit(u)->GetString(" "), ' ', absl::SkipEmpty());
    VLOG(1) << "TrueCase input (" << capitalize << "," << capitalize << "): '"
            << absl::StrJoin(words, " ") << "'";
    if (capitalize) {
      // Starts false in each unit, so a new unit also begins a sentence. "hello . bye" becomes
      // "Hello . Bye".
      bool in_sentence = false;
      for (std::string& word : words) {
        // Leading punctuation does not use up the capital; it waits for the first real word.
        if (!in_sentence && !CharClasses::IsPunctuation(word)) {
          VLOG(5) << word;
          vskicu::ToTitleFirst(locale, &word);
          VLOG(5) << word;
          in_sentence = true;
        }
        // Only a token that is exactly one of these ends the sentence, so a full stop inside an
        // abbreviation does not.
        if (word == "!" || word == "." || word == "?" || word == kInternalBylineEndToken) {
          in_sentence = false;
        }
      }
      VLOG(5) << "After Upper: " << absl::StrJoin(words, " ");
    }
    // Has to follow the casing loop, which looks for the internal marker, and runs even when
    // nothing is capitalised.
    for (std::string& word : words) {
      if (word == kInternalBylineEndToken) word = kTrueBylineEndToken;
    }
    lines.push_back(absl::StrJoin(words, " "));
    VLOG(1) << "TrueCase output (" << capitalize << "," << capitalize << "): '" << lines.back()
            << "'";
  }
  text->Set(absl::StrJoin(lines, "\t"));
  VLOG(3) << "LatinPostProcessor::PostProcess() After SelectiveTrueCase(): "
          << text->GetRawString(" ", "\n");
}

void LatinPostProcessor::SelectiveTitleCase(absl::string_view, bool, bool, PreProcText*) const {}

void LatinPostProcessor::MapCharactersInToken(const Language& language, std::string* s) const {
  // The mapping replaces s and t with cedilla by the comma-below letters of Romanian. Turkish, for
  // one, needs its cedilla, hence the language test.
  if (language != i18n::languages::ROMANIAN) return;
  *s = absl::StrReplaceAll(*s, {{"\u015F", "\u0219"},
                                {"\u015E", "\u0218"},
                                {"\u0163", "\u021B"},
                                {"\u0162", "\u021A"}});
}

void LatinPostProcessor::MergeCompoundParts(Language, PreProcText*) const {}

void LatinPostProcessor::MergeContractions(Language language, PreProcText* text) const {
  if (language != i18n::languages::ENGLISH) return;
  const auto& first_tokens = ContractionFirstTokens();
  for (int u = 0; u < text->NUnits(); ++u) {
    TextUnit* unit = text->GetUnit(u);
    // Starts at 1 because "n't" needs a token before it. "did n't" comes out joined but stays two
    // tokens, so the token count does not change.
    for (int i = 1; i < unit->NTokens(); ++i) {
      if (absl::AsciiStrToLower(unit->GetToken(i)->text) != "n't") continue;
      Token* prev = unit->GetToken(i - 1);
      if (first_tokens.contains(absl::AsciiStrToLower(prev->text))) prev->no_space_after = true;
    }
  }
}

TitleCase::TitleCase()
    : minor_words_{"a",  "an", "the",  "and", "or",   "nor", "as", "at",   "atop", "by",
                   "for", "in", "into", "of", "on", "onto", "to", "unto", "upon"} {}

bool TitleCase::Process(PreProcText* text) const {
  for (int u = 0; u < text->NUnits(); ++u) ProcessTextUnit(text->GetUnit(u));
  return true;
}

// Capitalises the first and last words and all others that are not minor. In "the lord of the
// rings" the first "the" is raised, while "of" and the second "the" each wait in `pending` until
// "rings" clears it. In "what to look for" the final "for" is still pending and is raised after
// the loop.
bool TitleCase::ProcessTextUnit(TextUnit* unit) const {
  bool first = true;
  Token* pending = nullptr;  // a minor word that may turn out to end the unit
  for (int i = 0; i < unit->NTokens(); ++i) {
    Token* token = unit->GetToken(i);
    int token_class = DetermineTokenClass(token->raw_text);
    if (token_class == 1 && first) token_class = 2;
    // A token without letters changes neither `first` nor `pending`, so "the" after an opening
    // bracket still counts as first, and "for" before "!" as last.
    if (token_class == 0) continue;
    first = false;
    if (token_class == 1) {
      pending = token;
      continue;
    }
    std::string raw = token->raw_text;
    UTF8UpperFirstChar(&raw);
    token->SetRawString(raw);
    pending = nullptr;
  }
  if (pending != nullptr) {
    std::string raw = pending->raw_text;
    UTF8UpperFirstChar(&raw);
    pending->SetRawString(raw);
  }
  return true;
}

// Returns 0 for no letters, 1 for a minor word and 2 for a word to capitalise. The lookup is
// case-sensitive, so "The" gives 2.
int TitleCase::DetermineTokenClass(const std::string& s) const {
  const char* p = s.data();
  const char* end = p + s.size();
  bool has_letter = false;
  while (p < end) {
    int len = 0;
    if (IsOstrandUTF8Letter(p, end, &len)) {
      has_letter = true;
      break;
    }
    // Steps at least one byte when no length is reported, so the loop always ends.
    p += len > 0 ? len : 1;
  }
  if (!has_letter) return 0;
  return minor_words_.contains(s) ? 1 : 2;
}

bool TitleCase::IsUpperChar(const char* p, int length) {
  // The length is tested before the byte is read, and accented capitals, being longer than one
  // byte in UTF-8, give false.
  return length == 1 && *p >= 'A' && *p <= 'Z';
}

}  // namespace legacy_postproc
}  // namespace nlp

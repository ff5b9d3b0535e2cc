// The lexical rules of the universal preprocessor.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "nlp/common/languages.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/upp2/universal_preproc_rules.h"
#include "re2/re2.h"
#include "strings/encoding/ascii_case.h"

namespace nlp {
namespace universal_preprocessor {
namespace {

using i18n::languages::Language;

// RE2 takes its own string piece, not Abseil's.
re2::StringPiece LexicalPiece(absl::string_view text) { return {text.data(), text.size()}; }

// Hands the compiled pattern to the caller. A pattern that does not compile ends the process, so
// the Initialize methods need neither a null check nor an error path for it.
std::unique_ptr<RE2> CompileLexicalPattern(absl::string_view pattern) {
  auto compiled = std::make_unique<RE2>(LexicalPiece(pattern));
  // The patterns are constants of the program.
  CHECK(compiled->ok()) << "bad pattern " << pattern << ": " << compiled->error();
  return compiled;
}

// A cheap test made before the digit patterns are run. RE2's \d also means just 0 to 9, so a text
// turned away here could not have matched them.
bool HasAsciiDigit(absl::string_view text) {
  for (char c : text) {
    if (absl::ascii_isdigit(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// A new row has to pass the checks of LoadContractionList, or Initialize fails with the row in its
// message: three fields, the third equal to the second once its single space is taken out, and no
// second row that differs from another in ASCII case alone.
constexpr absl::string_view kContractionList =
    "# Contractions split into two tokens by the universal preprocessor.\n"
    "# One entry a line: language, the contraction as written and the same text\n"
    "# with one space where it is cut, separated by tabs. Lookups ignore ASCII\n"
    "# case. Lines starting with '#' and empty lines are skipped.\n"
    "en\ti'm\ti 'm\n"
    "en\tyou're\tyou 're\n"
    "en\twe're\twe 're\n"
    "en\ti'd\ti 'd\n"
    "en\the'd\the 'd\n"
    "en\tshe'd\tshe 'd\n"
    "en\tthey'd\tthey 'd\n"
    "en\twe'd\twe 'd\n"
    "en\tyou'd\tyou 'd\n"
    "en\ti've\ti 've\n"
    "en\tyou've\tyou 've\n"
    "en\tcould've\tcould 've\n"
    "en\tmight've\tmight 've\n"
    "en\tmightn't\tmight n't\n"
    "en\tshould've\tshould 've\n"
    "en\tthey're\tthey 're\n"
    "en\twe've\twe 've\n"
    "en\tthey've\tthey 've\n"
    "en\twho've\twho 've\n"
    "en\ti'll\ti 'll\n"
    "en\tyou'll\tyou 'll\n"
    "en\the'll\the 'll\n"
    "en\tshe'll\tshe 'll\n"
    "en\tit'll\tit 'll\n"
    "en\twe'll\twe 'll\n"
    "en\tthey'll\tthey 'll\n"
    "en\twhat'll\twhat 'll\n"
    "en\tthat'll\tthat 'll\n"
    "en\tthis'll\tthis 'll\n"
    "en\twho'll\twho 'll\n"
    "en\taren't\tare n't\n"
    "en\tarent\tare nt\n"
    "en\tcan't\tca n't\n"
    "en\tcannot\tcan not\n"
    "en\tcouldn't\tcould n't\n"
    "en\tdidn't\tdid n't\n"
    "en\tdidnt\tdid nt\n"
    "en\tdon't\tdo n't\n"
    "en\tdont\tdo nt\n"
    "en\tdoesn't\tdoes n't\n"
    "en\tdoesnt\tdoes nt\n"
    "en\thadn't\thad n't\n"
    "en\thadnt\thad nt\n"
    "en\thasn't\thas n't\n"
    "en\thasnt\thas nt\n"
    "en\thaven't\thave n't\n"
    "en\thavent\thave nt\n"
    "en\tisn't\tis n't\n"
    "en\tisnt\tis nt\n"
    "en\tneedn't\tneed n't\n"
    "en\tneednt\tneed nt\n"
    "en\tain't\tai n't\n"
    "en\taint\tai nt\n"
    "en\tshouldn't\tshould n't\n"
    "en\tshouldnt\tshould nt\n"
    "en\twasn't\twas n't\n"
    "en\twasnt\twas nt\n"
    "en\tweren't\twere n't\n"
    "en\twerent\twere nt\n"
    "en\twouldn't\twould n't\n"
    "en\twouldnt\twould nt\n"
    "en\tmustn't\tmust n't\n"
    "en\tmustnt\tmust nt\n"
    "en\twould've\twould 've\n"
    "en\twon't\two n't\n"
    "en\tshan't\tsha n't\n"
    "en\tthere'll\tthere 'll\n"
    "en\tthere're\tthere 're\n"
    "en\twho'd\twho 'd\n"
    "en\twho're\twho 're\n"
    "en\tit'd\tit 'd\n"
    "en\tthere'd\tthere 'd\n"
    "en\tthere've\tthere 've\n"
    "en\tthat'd\tthat 'd\n";

}  // namespace

// ---- UniversalPreprocContractions ---------------------------------------------

bool UniversalPreprocContractions::ContractionComparator::operator()(const std::string& a,
                                                                     const std::string& b) const {
  // Orders keys without regard to ASCII case, so a lookup of "Don't" finds the row "don't", and
  // two keys that differ in case count as the same key.
  return TOLVAx_strings::AsciiCaseInsensitiveCompare(a, b) < 0;
}

UniversalPreprocContractions::UniversalPreprocContractions() = default;
UniversalPreprocContractions::~UniversalPreprocContractions() = default;

// Accepts one option, skip_contraction_list; when it is given more than once, the last value wins.
// Setting it to true leaves the table empty but still compiles both patterns, so Tokenize goes on
// cutting elisions and possessives.
absl::Status UniversalPreprocContractions::Initialize(absl::string_view options) {
  absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(options, ':');
  if (!parsed.ok()) return parsed.status();
  bool skip_contraction_list = false;
  for (const auto& [key, value] : *parsed) {
    if (key != "skip_contraction_list") {
      return absl::InvalidArgumentError(absl::StrCat("unknown argument: '", key, "'"));
    }
    if (!absl::SimpleAtob(value, &skip_contraction_list)) {
      return absl::InvalidArgumentError(absl::StrCat("Could not parse bool '", value, "'"));
    }
  }
  // The leading \s ties the elision to the start of a word and is why Tokenize puts a space in
  // front. " l'eau" becomes "l' eau".
  elision_ = CompileLexicalPattern(R"(\s([dDlL]')([^- ]+))");
  // The closing \s ties the possessive to the end of a word and is why Tokenize adds a space
  // behind. "Smith's " becomes "Smith 's ".
  possessive_ = CompileLexicalPattern(R"(([^- ]+)('[sS]\s))");
  contractions_.clear();
  if (skip_contraction_list) return absl::OkStatus();
  return LoadContractionList();
}

absl::Status UniversalPreprocContractions::LoadContractionList() {
  return LoadContractionList(kContractionList);
}

// Replaces the table by the rows of the list. Reading stops at the first bad row, and the rows
// before it stay in the table when the error is returned.
absl::Status UniversalPreprocContractions::LoadContractionList(absl::string_view list) {
  contractions_.clear();
  for (absl::string_view line : absl::StrSplit(list, '\n')) {
    // The newline that ends the last row makes StrSplit give one more, empty, line, which is
    // skipped here as well.
    if (line.empty() || line.front() == '#') continue;
    const std::vector<absl::string_view> fields = absl::StrSplit(line, '\t');
    if (fields.size() != 3) {
      return absl::InvalidArgumentError(absl::StrCat("Expected exactly 3 entries in '", line, "'"));
    }
    Language language;
    if (!kestrin_nlp::Languages::LanguageFromCodeOrName(fields[0], &language)) {
      return absl::InvalidArgumentError(
          absl::StrCat("Unable to parse language code: '", fields[0], "'"));
    }
    // This equality, byte for byte, is what lets Tokenize use the position of the space in the
    // third field as a cut in the token's own text. "ca n't" joins to "can't" and passes; "can
    // n't" would join to "cann't" and fail.
    const std::string joined = absl::StrReplaceAll(fields[2], {{" ", ""}});
    if (joined != fields[1]) {
      return absl::InvalidArgumentError(absl::StrCat(
          "The expanded contraction must be identical to the original aside from the added "
          "space: '",
          fields[1], "' != '", joined, "'"));
    }
    // The check above drops any number of spaces, so the count is tested here: no space gives one
    // half, two spaces give three.
    const std::vector<absl::string_view> halves = absl::StrSplit(fields[2], ' ');
    if (halves.size() != 2) {
      return absl::InvalidArgumentError(
          absl::StrCat("The expanded contraction can only contain one space: '", fields[2], "'"));
    }
    // emplace does not overwrite, so a false second member means the key is already there, perhaps
    // in another case.
    if (!contractions_
             .emplace(std::string(fields[1]),
                      ContractionEntry{language, std::string(fields[2])})
             .second) {
      return absl::InvalidArgumentError(absl::StrCat("Duplicate entry found: '", line, "'"));
    }
  }
  return absl::OkStatus();
}

// Tries the table first and stops when it has the token. Otherwise it cuts a leading elision and
// then a possessive from the last piece, so one token can give three: "d'Arc's" becomes "d'",
// "Arc" and "'s". The vector must come in empty, because its contents are taken to be this
// method's own pieces.
void UniversalPreprocContractions::Tokenize(Language language, const std::list<Token>& tokens,
                                            const std::list<Token>::const_iterator& current,
                                            std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  if (const auto found = contractions_.find(text); found != contractions_.end()) {
    std::string copy = text;
    // The space goes into the token's own text, not into the table's form, so the case as written
    // is kept. "Can't" finds "ca n't", whose space is at 2, and becomes "Ca n't".
    copy.insert(found->second.expanded.find(' '), " ");
    TextToTokens(copy, new_tokens);
    for (Token& token : *new_tokens) token.is_fixed = true;
    return;
  }
  // Both patterns contain an apostrophe, so without one neither can match.
  if (text.find('\'') == std::string::npos) return;
  std::string padded = absl::StrCat(" ", text);
  if (RE2::Replace(&padded, *elision_, R"(\1 \2)")) {
    TextToTokens(padded, new_tokens);
    // The elided article, such as "l'", is fixed; the word behind it is not.
    if (!new_tokens->empty()) new_tokens->front().is_fixed = true;
  }
  // After an elision just the last piece is examined; without one the vector is still empty and
  // the whole text is.
  std::string tail = absl::StrCat(new_tokens->empty() ? text : new_tokens->back().text, " ");
  if (RE2::Replace(&tail, *possessive_, R"(\1 \2)")) {
    // The last piece is about to be added again in its cut form. Left in place, its text would
    // appear twice and the pieces would no longer add up to the token.
    if (!new_tokens->empty()) new_tokens->pop_back();
    TextToTokens(tail, new_tokens);
    if (!new_tokens->empty()) new_tokens->back().is_fixed = true;
  }
}

// ---- UniversalPreprocDates ----------------------------------------------------

namespace {
// Entry i belongs to the pattern at index i of patterns_, so both lists must be changed together.
// The first pattern has two groups, the others three.
constexpr absl::string_view kDateReplacements[] = {R"(\1 \2)", R"(\1 \2 \3)", R"(\1 \2 \3)",
                                                   R"(\1 \2 \3)"};
}  // namespace

UniversalPreprocDates::~UniversalPreprocDates() = default;

absl::Status UniversalPreprocDates::Initialize(absl::string_view options) {
  patterns_.clear();
  // Digits that open the token, then U+5E74 with at least one more Han character after it: the
  // digits are cut off, and U+5E74 stays joined to what follows.
  patterns_.push_back(CompileLexicalPattern("(^\\d+)(\u5E74\\p{Han}+.*)"));
  // Four digits and U+5E74 with no Han character after it. "2019" plus U+5E74 gives two pieces; a
  // character before the digits would be split off too.
  patterns_.push_back(CompileLexicalPattern("(\\D?)(\\d{4})(\u5E74[^\\p{Han}]*$)"));
  // At least one non-digit has to stand before the number, so "3" plus U+6708 alone is not cut.
  patterns_.push_back(CompileLexicalPattern("(\\D+)(\\d{1,2})(\u6708[^\\p{Han}]*$)"));
  // A range such as "3-5" stays whole and U+65E5 after it is split off. U+301C is accepted in
  // place of the hyphen.
  patterns_.push_back(CompileLexicalPattern("(\\D?)(\\d{1,2}[\\-\u301C]\\d{1,2})(\u65E5)"));
  return absl::OkStatus();
}

void UniversalPreprocDates::Tokenize(Language language, const std::list<Token>& tokens,
                                     const std::list<Token>::const_iterator& current,
                                     std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  if (!HasAsciiDigit(text)) return;
  // The first pattern that matches decides and the rest are not tried, so their order in
  // Initialize matters.
  for (size_t i = 0; i < patterns_.size(); ++i) {
    std::string copy = text;
    if (RE2::Replace(&copy, *patterns_[i], LexicalPiece(kDateReplacements[i]))) {
      TextToTokens(copy, new_tokens);
      // One unfixed piece would be no change.
      if (new_tokens->size() == 1) new_tokens->clear();
      return;
    }
  }
  // GetShortName needs the spec, but the message is built just when verbose logging is on.
  VLOG(1) << "No match for " << GetShortName() << ": " << text;
}

// ---- UniversalPreprocEmoticons ------------------------------------------------

const std::vector<std::string>& UniversalPreprocEmoticons::kEmoticonStrings() {
  // Tokenize takes the first entry that ends the token. No entry is the ending of another now; if
  // one is added that is, the longer has to come first. The vector is not deleted, so it stays
  // usable while the process shuts down.
  static const std::vector<std::string>* const emoticons = new std::vector<std::string>{
      ":-)", ":-(", ":-p", ":-P", ";-)", ";-(", ";-p", ";-P", ";-D", ":)", ":(", "(^_^)",
      "(^_^;)"};
  return *emoticons;
}

UniversalPreprocEmoticons::~UniversalPreprocEmoticons() = default;

// Collects the distinct bytes of the emoticons for Tokenize's quick test. Letters such as p and D
// are among them, so passing that test does not mean there is an emoticon.
absl::Status UniversalPreprocEmoticons::Initialize(absl::string_view options) {
  emoticon_bytes_.clear();
  for (const std::string& emoticon : kEmoticonStrings()) {
    for (char c : emoticon) {
      if (emoticon_bytes_.find(c) == std::string::npos) emoticon_bytes_.push_back(c);
    }
  }
  return absl::OkStatus();
}

// Looks for an emoticon at the very end of the token. "hi:-)" gives "hi" and a fixed ":-)"; "(:-)
// x" or anything else with text behind the emoticon is left alone.
void UniversalPreprocEmoticons::Tokenize(Language language, const std::list<Token>& tokens,
                                         const std::list<Token>::const_iterator& current,
                                         std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  if (text.empty() || text.find_first_of(emoticon_bytes_) == std::string::npos) return;
  for (const std::string& emoticon : kEmoticonStrings()) {
    if (!absl::EndsWith(text, emoticon)) continue;
    TextToTokens(absl::StrCat(text.substr(0, text.size() - emoticon.size()), " ", emoticon),
                 new_tokens);
    // A token that is just an emoticon also comes back, as a single fixed piece.
    if (!new_tokens->empty()) new_tokens->back().is_fixed = true;
    return;
  }
}

// ---- UniversalPreprocNumbers --------------------------------------------------

const absl::string_view UniversalPreprocNumbers::kNonWesternCharacters =
    "\\p{Arabic}\\p{Armenian}\\p{Georgian}\\p{Hebrew}\\p{Bengali}\\p{Tamil}\\p{Telugu}"
    "\\p{Kannada}\\p{Gujarati}\\p{Malayalam}\\p{Gurmukhi}\\p{Devanagari}\\p{Sinhala}"
    "\\p{Khmer}\\p{Thai}\\p{Tibetan}\\p{Oriya}\\p{Myanmar}\\p{Lao}\\p{Ethiopic}\\p{Cherokee}"
    "\\p{Canadian_Aboriginal}";

UniversalPreprocNumbers::~UniversalPreprocNumbers() = default;

absl::Status UniversalPreprocNumbers::Initialize(absl::string_view options) {
  // Groups are the left border, the number, the repeated ",123" or ".5" part inside the number,
  // and the right border. A border is white space or a letter of the listed scripts, so Latin
  // letters do not count: "3.5km" does not match, while "12" between two Thai letters does.
  pattern_ = CompileLexicalPattern(absl::StrCat("([", kNonWesternCharacters, "\\s])",
                                                "([\\+\\-]?\\.?\\d+([,\\.]\\d+)*\\+?)", "([",
                                                kNonWesternCharacters, "\\s])"));
  return absl::OkStatus();
}

void UniversalPreprocNumbers::Tokenize(Language language, const std::list<Token>& tokens,
                                       const std::list<Token>::const_iterator& current,
                                       std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  if (!HasAsciiDigit(text)) return;
  // The borders must match a character, so the added spaces let a number at either end of the
  // token qualify.
  std::string padded = absl::StrCat(" ", text, " ");
  // \3 is left out because it is already part of \2; using it would repeat digits. Replace handles
  // the first match, so one number is cut out per call.
  if (!RE2::Replace(&padded, *pattern_, R"(\1 \2 \4)")) {
    VLOG(1) << "No match for " << GetShortName() << ": " << padded;
    return;
  }
  TextToTokens(padded, new_tokens);
  // A bare number: one unfixed piece would be no change.
  if (new_tokens->size() == 1) new_tokens->clear();
}

// ---- UniversalPreprocUnits ----------------------------------------------------

UniversalPreprocUnits::~UniversalPreprocUnits() = default;

absl::Status UniversalPreprocUnits::Initialize(absl::string_view options) {
  // Takes one or two digits with up to two ":dd" parts, then the suffix in a single case, so "5Am"
  // does not match. There is no anchor at the end, and what follows stays with the suffix: "5pm,"
  // gives "5" and "pm,".
  pattern_ =
      CompileLexicalPattern(R"(^(\d{1,2}(:\d{2}){0,2})(a\.?m\.?|A\.?M\.?|p\.?m\.?|P\.?M\.?))");
  return absl::OkStatus();
}

void UniversalPreprocUnits::Tokenize(Language language, const std::list<Token>& tokens,
                                     const std::list<Token>::const_iterator& current,
                                     std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  if (!HasAsciiDigit(text)) return;
  std::string copy = text;
  // Group 2 is the last ":dd" part, already inside \1, so the suffix is \3. "10:30pm" becomes
  // "10:30 pm".
  if (!RE2::Replace(&copy, *pattern_, R"(\1 \3)")) {
    VLOG(1) << "No match for " << GetShortName() << ": " << text;
    return;
  }
  TextToTokens(copy, new_tokens);
  for (Token& token : *new_tokens) token.is_fixed = true;
}

// ---- UniversalPreprocTags -----------------------------------------------------

UniversalPreprocTags::~UniversalPreprocTags() = default;

absl::Status UniversalPreprocTags::Initialize(absl::string_view options) {
  // Matches plain opening and closing tags such as <b> and </b>. Attributes and a slash before the
  // closing bracket are outside the character class, so <br/> is not matched.
  pattern_ = CompileLexicalPattern(R"((\</?[A-Za-z0-9_\-]+\>))");
  return absl::OkStatus();
}

// Splits out the first tag and fixes it; a later tag in the same token stays in the piece behind
// it. "x<b>y" gives "x", "<b>" and "y".
void UniversalPreprocTags::Tokenize(Language language, const std::list<Token>& tokens,
                                    const std::list<Token>::const_iterator& current,
                                    std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  if (text.find('<') == std::string::npos || text.find('>') == std::string::npos) return;
  std::string tag;
  if (!RE2::PartialMatch(text, *pattern_, &tag)) return;
  // PartialMatch reports the leftmost match, so the first place where the tag's text occurs is the
  // match itself.
  const size_t p = text.find(tag);
  TextToTokens(absl::StrCat(text.substr(0, p), " ", tag, " ", text.substr(p + tag.size())),
               new_tokens);
  // Text before the tag is counted as one piece, which puts the tag at index 1; with nothing
  // before it, p is 0 and the tag is the first piece.
  const size_t tag_index = p > 0 ? 1 : 0;
  if (tag_index < new_tokens->size()) (*new_tokens)[tag_index].is_fixed = true;
}

// ---- UniversalPreprocPlaceholder ----------------------------------------------

UniversalPreprocPlaceholder::~UniversalPreprocPlaceholder() = default;

absl::Status UniversalPreprocPlaceholder::Initialize(absl::string_view options) {
  // The first (.*) is greedy, so the last placeholder is the one cut out: "a{1}b{2}c" gives
  // "a{1}b", "{2}" and "c". A slash may stand on either side of the digits.
  split_ = CompileLexicalPattern(R"((.*)(\{/?\d+/?\})(.*))");
  whole_ = CompileLexicalPattern(R"(^(\{/?\d+/?\})$)");
  return absl::OkStatus();
}

void UniversalPreprocPlaceholder::Tokenize(Language language, const std::list<Token>& tokens,
                                           const std::list<Token>::const_iterator& current,
                                           std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  const size_t open = text.find('{');
  if (open == std::string::npos || text.find('}', open) == std::string::npos) return;
  std::string copy = text;
  if (!RE2::Replace(&copy, *split_, R"(\1 \2 \3)")) return;
  TextToTokens(copy, new_tokens);
  // Each piece is tested, not just the middle one, because the text before the cut can be a
  // placeholder too: "{1}{2}" gives two fixed pieces.
  for (Token& token : *new_tokens) {
    if (RE2::FullMatch(token.text, *whole_)) token.is_fixed = true;
  }
}

// ---- UniversalPreprocLongText -------------------------------------------------

absl::Status UniversalPreprocLongText::Initialize(absl::string_view options) {
  // Set before the options are read, so initialising again without max_len returns to the default
  // and does not keep the earlier limit.
  max_len_ = 5000;
  absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(options, ':');
  if (!parsed.ok()) return parsed.status();
  for (const auto& [key, value] : *parsed) {
    if (key != "max_len") {
      return absl::InvalidArgumentError(absl::StrCat("Unknown option: '", key, "'"));
    }
    if (!absl::SimpleAtoi(value, &max_len_)) {
      return absl::InvalidArgumentError(
          absl::StrCat("Could not parse integer value '", value, "'"));
    }
  }
  return absl::OkStatus();
}

void UniversalPreprocLongText::Tokenize(Language language, const std::list<Token>& tokens,
                                        const std::list<Token>::const_iterator& current,
                                        std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  // Unsigned, so a negative limit never fires.
  if (text.size() <= static_cast<uint32_t>(max_len_)) return;
  // The piece has the whole text, so nothing is cut. The limit is in bytes and is itself still
  // allowed: by default a token of 5000 bytes is left and one of 5001 is replaced.
  new_tokens->emplace_back(text, true);
}

// ---- UniversalPreprocIdentity -------------------------------------------------

void UniversalPreprocIdentity::Tokenize(Language language, const std::list<Token>& tokens,
                                        const std::list<Token>::const_iterator& current,
                                        std::vector<Token>* new_tokens) const {}

// ---- UniversalPreprocUPP1HyphenSplitter ---------------------------------------

void UniversalPreprocUPP1HyphenSplitter::Tokenize(Language language,
                                                  const std::list<Token>& tokens,
                                                  const std::list<Token>::const_iterator& current,
                                                  std::vector<Token>* new_tokens) const {
  // Without a hyphen there is nothing to cut, and a token made of hyphens alone stays whole.
  const std::string& text = current->text;
  if (text.find('-') == std::string::npos || text.find_first_not_of('-') == std::string::npos) {
    return;
  }
  std::string spaced;
  spaced.reserve(text.size() + 8);
  // Copies the text and puts spaces around runs of hyphens inside it. A run is handled as a unit,
  // so "a--b" becomes "a -- b".
  for (size_t at = 0; at < text.size();) {
    if (text[at] != '-') {
      spaced.push_back(text[at++]);
      continue;
    }
    // A run that reaches the end makes find_first_not_of return npos, which min turns into the
    // text's size.
    const size_t end = std::min(text.find_first_not_of('-', at), text.size());
    const absl::string_view run = absl::string_view(text).substr(at, end - at);
    // Known before the digit test, because that test reads the characters on both sides of the run
    // and at an edge one of them does not exist.
    const bool at_edge = at == 0 || end == text.size();
    const bool between_digits = !at_edge &&
                                absl::ascii_isdigit(static_cast<unsigned char>(text[at - 1])) &&
                                absl::ascii_isdigit(static_cast<unsigned char>(text[end]));
    // "-x", "x-" and "3-4" keep their hyphens, while "e-mail" and "3-a" are cut. Runs are judged
    // one by one: "-a-b" gives "-a", "-" and "b".
    if (at_edge || between_digits) {
      absl::StrAppend(&spaced, run);
    } else {
      absl::StrAppend(&spaced, " ", run, " ");
    }
    at = end;
  }
  // No space means that every run was kept, so the pieces would be the token again.
  if (spaced.find(' ') == std::string::npos) {
    VLOG(1) << "No match for hyphens: " << text;
    return;
  }
  TextToTokens(spaced, new_tokens);
}

// Registration puts the class name into the component group, which is where a factory looks up the
// type named in a spec. A new rule needs its own line here.
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocContractions);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocDates);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocEmoticons);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocNumbers);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocUnits);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocTags);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocPlaceholder);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocLongText);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocIdentity);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocUPP1HyphenSplitter);

}  // namespace universal_preprocessor
}  // namespace nlp

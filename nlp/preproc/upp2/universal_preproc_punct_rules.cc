// The punctuation and symbol rules of the universal preprocessor.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/upp2/universal_preproc_rules.h"
#include "re2/re2.h"

namespace nlp {
namespace universal_preprocessor {
namespace {

using i18n::languages::Language;

// RE2 takes its own string piece, not Abseil's.
re2::StringPiece PunctPiece(absl::string_view text) { return {text.data(), text.size()}; }

// A pattern that RE2 rejects ends the process in the CHECK, so the Initialize methods never report
// one as a status.
std::unique_ptr<RE2> CompilePunctPattern(absl::string_view pattern) {
  auto compiled = std::make_unique<RE2>(PunctPiece(pattern));
  // The patterns are constants of the program.
  CHECK(compiled->ok()) << "bad pattern " << pattern << ": " << compiled->error();
  return compiled;
}

std::string TokensTextForPunctLog(const std::vector<Token>& tokens) {
  std::vector<absl::string_view> texts;
  for (const Token& token : tokens) texts.push_back(token.text);
  return absl::StrJoin(texts, " ");
}

// Length of the UTF-8 character that starts with `lead` (1 for a stray byte).
size_t PunctUtf8CharLength(unsigned char lead) {
  // Bytes from 0xF8 up fall through to the next line and give 1, like continuation bytes, so loops
  // that advance by this length move on even in malformed text.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

// ---- UniversalPreprocAmpersand ----------------------------------------------

UniversalPreprocAmpersand::~UniversalPreprocAmpersand() = default;

absl::Status UniversalPreprocAmpersand::Initialize(absl::string_view options) {
  pattern_ = CompilePunctPattern(R"(([A-Z]){1,2}\&([A-Z]){1,2})");
  return absl::OkStatus();
}

void UniversalPreprocAmpersand::Tokenize(Language language, const std::list<Token>& tokens,
                                         const std::list<Token>::const_iterator& current,
                                         std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  if (text.find('&') == std::string::npos) return;
  if (!RE2::FullMatch(text, *pattern_)) {
    VLOG(1) << "No match for " << GetShortName() << ": " << text;
    return;
  }
  // No space was inserted, so the token comes back as a single piece. Here that is a real result
  // and not "no change": the fixed mark keeps later rules from splitting at the ampersand.
  TextToTokens(text, new_tokens);
  if (!new_tokens->empty()) new_tokens->back().is_fixed = true;
}

// ---- UniversalPreprocFinalPunct -----------------------------------------------

UniversalPreprocFinalPunct::~UniversalPreprocFinalPunct() = default;

absl::Status UniversalPreprocFinalPunct::Initialize(absl::string_view options) {
  const std::string quoted = RE2::QuoteMeta(PunctPiece(kPuncts));
  // Needs a character outside kPuncts, a period and one more mark at the end: "U.S.," is cut
  // between its last period and the comma.
  abbreviation_ = CompilePunctPattern(absl::StrCat("([^", quoted, R"(]\.)([\!\?\,])$)"));
  // The character before the marks must not be a mark itself, so "word!!" splits into "word" and
  // "!!", but "word!!!" matches nowhere and stays whole.
  plain_split_ = CompilePunctPattern(absl::StrCat("([^", quoted, "])([", quoted, "]{1,2}$)"));
  return absl::OkStatus();
}

void UniversalPreprocFinalPunct::Tokenize(Language language, const std::list<Token>& tokens,
                                          const std::list<Token>::const_iterator& current,
                                          std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  if (text.empty() || kPuncts.find(text.back()) == absl::string_view::npos) return;
  std::string copy = text;
  // The abbreviation pattern has to go first. The plain split would match "etc.," too and take off
  // both marks, so the word would lose its period. It runs only if the first Replace changed
  // nothing.
  if (!RE2::Replace(&copy, *abbreviation_, R"(\1 \2)") &&
      !RE2::Replace(&copy, *plain_split_, R"(\1 \2)")) {
    VLOG(1) << "No final punct match for: " << text;
    return;
  }
  TextToTokens(copy, new_tokens);
  if (new_tokens->size() != 2) {
    // Only a token holding spaces gets here (the engine never passes one);
    // leaving it whole keeps its text intact.
    LOG(ERROR) << GetShortName() << ": expected 2 pieces, got " << new_tokens->size();
    new_tokens->clear();
    return;
  }
  new_tokens->back().is_fixed = true;
}

// ---- UniversalPreprocLeftOpenings ---------------------------------------------

UniversalPreprocLeftOpenings::~UniversalPreprocLeftOpenings() = default;

absl::Status UniversalPreprocLeftOpenings::Initialize(absl::string_view options) {
  opening_ = CompilePunctPattern(absl::StrCat("( [", RE2::QuoteMeta(PunctPiece(kOpeningSymbols)), "])(.)"));
  // The space, added by Tokenize's padding, marks the start of the word and is dropped from the
  // result. After the year must come something other than a word character or apostrophe; for a
  // bare '99 that is the padding at the end, so it comes back whole and fixed.
  year_ = CompilePunctPattern(R"( ('\d{2})([^\w']))");
  return absl::OkStatus();
}

void UniversalPreprocLeftOpenings::Tokenize(Language language, const std::list<Token>& tokens,
                                            const std::list<Token>::const_iterator& current,
                                            std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  // This tests a byte, not a character: ¡ and ¿ add their lead byte 0xC2 to the set, so a word
  // starting with £ gets past it and is turned down by the patterns below.
  if (text.empty() || kOpeningSymbols.find(text.front()) == absl::string_view::npos) return;
  // When one byte fills the whole token, find_first_not_of gives npos and min turns it into the
  // token's length; the size test below then keeps such a token out of the long-run split.
  const size_t run = std::min(text.find_first_not_of(text.front()), text.size());
  if (run < text.size() && run >= static_cast<size_t>(kMinSequenceLength)) {
    TextToTokens(absl::StrCat(text.substr(0, run), " ", text.substr(run)), new_tokens);
    VLOG(1) << "Split sequence into " << TokensTextForPunctLog(*new_tokens);
    // Second from the end is the run itself: 50 brackets and an x give the fixed run, then the x,
    // which later rules may still split.
    if (new_tokens->size() >= 2) (*new_tokens)[new_tokens->size() - 2].is_fixed = true;
    return;
  }
  std::string padded = absl::StrCat(" ", text, " ");
  // The year goes before the opening marks, or "'99)" would be cut after its apostrophe instead of
  // after the year.
  if (RE2::Replace(&padded, *year_, R"(\1 \2)")) {
    TextToTokens(padded, new_tokens);
    if (!new_tokens->empty()) new_tokens->front().is_fixed = true;
    return;
  }
  if (RE2::Replace(&padded, *opening_, R"(\1 \2)")) {
    TextToTokens(padded, new_tokens);
    // A lone opening mark: one unfixed piece means no change.
    if (new_tokens->size() == 1) new_tokens->clear();
    return;
  }
  VLOG(1) << "No match for left openings: " << text;
}

// ---- UniversalPreprocRightClosings --------------------------------------------

UniversalPreprocRightClosings::~UniversalPreprocRightClosings() = default;

absl::Status UniversalPreprocRightClosings::Initialize(absl::string_view options) {
  // The space stands for the end of the word. The first group demands a character before the mark,
  // so a lone ")" doesn't match and Tokenize needs no check for a single piece.
  closing_ = CompilePunctPattern(absl::StrCat("(.)([", RE2::QuoteMeta(PunctPiece(kClosingSymbols)), "] )"));
  return absl::OkStatus();
}

void UniversalPreprocRightClosings::Tokenize(Language language, const std::list<Token>& tokens,
                                             const std::list<Token>::const_iterator& current,
                                             std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  if (text.empty() || kClosingSymbols.find(text.back()) == absl::string_view::npos) return;
  const size_t last_other = text.find_last_not_of(text.back());
  const size_t run = last_other == std::string::npos ? text.size() : text.size() - last_other - 1;
  // The limit is 48 here, against 50 for opening marks. A shorter run loses one mark per call: x
  // with 47 brackets gives x with 46, then a single bracket.
  if (run < text.size() && run >= 48) {
    const size_t cut = text.size() - run;
    TextToTokens(absl::StrCat(text.substr(0, cut), " ", text.substr(cut)), new_tokens);
    VLOG(1) << "Split sequence into " << TokensTextForPunctLog(*new_tokens);
    if (!new_tokens->empty()) new_tokens->back().is_fixed = true;
    return;
  }
  std::string padded = absl::StrCat(text, " ");
  if (RE2::Replace(&padded, *closing_, R"(\1 \2)")) {
    TextToTokens(padded, new_tokens);
    return;
  }
  VLOG(1) << "No match for right closings: " << text;
}

// ---- UniversalPreprocPunctSequence --------------------------------------------

const std::string& UniversalPreprocPunctSequence::kPuncts() {
  // Built once, on first use, and not freed, so the returned reference stays valid during shutdown
  // too. The backslash before each character keeps ^, -, ] and the backslash itself literal inside
  // a character class.
  static const std::string* const puncts = [] {
    auto* escaped = new std::string;
    for (char c : absl::string_view("!@#$%^&*()_-+=[{]};:'<,.>?/\\\"")) {
      escaped->push_back('\\');
      escaped->push_back(c);
    }
    return escaped;
  }();
  return *puncts;
}

// Defaulted in this source file because the header only forward declares RE2, and unique_ptr needs
// the complete type to delete it.
UniversalPreprocPunctSequence::~UniversalPreprocPunctSequence() = default;

absl::Status UniversalPreprocPunctSequence::Initialize(absl::string_view options) {
  run_ = CompilePunctPattern(absl::StrCat("([", kPuncts(), "]{3,})"));
  return absl::OkStatus();
}

void UniversalPreprocPunctSequence::Tokenize(Language language, const std::list<Token>& tokens,
                                             const std::list<Token>::const_iterator& current,
                                             std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  // The "://" of a web address is itself a run of three marks, so without this test it would be
  // cut there.
  if (absl::StrContains(text, "://")) {
    VLOG(1) << GetShortName() << " skip entry: " << text;
    return;
  }
  std::string copy = text;
  // Replace changes the first match only: "a...b!!!" becomes "a", "..." and "b!!!".
  if (!RE2::Replace(&copy, *run_, R"( \1 )")) return;
  TextToTokens(copy, new_tokens);
  // A token made up of marks alone comes back as one piece, which means no change.
  if (new_tokens->size() == 1) new_tokens->clear();
}

// ---- UniversalPreprocSymbolSeparator ------------------------------------------

const absl::string_view UniversalPreprocSymbolSeparator::kMiscSymbols =
    "/@&^~*+=%#$¢£¥©°±×÷†‡•‥…※₠₡₢₣₤₥₦₧₨₩₪₫€₭₮₯₰₱₲₳₴₵₶₷₸₹℃℉™←↑→↓∙≒≠≦≧⋮⋯■□▲△▶▷▼▽◀◁◆◇○◎●◯★☆♠♡♢♣♤♥♦♧♩♪♫♬♭♮♮・";

UniversalPreprocSymbolSeparator::~UniversalPreprocSymbolSeparator() = default;

// Gives each character its own alternative instead of one class for all, so a run repeats a single
// character: "()" becomes two pieces, while "((" stays together. The outer group is the \1 that
// the replacement puts between spaces.
std::string UniversalPreprocSymbolSeparator::BuildRegexp(absl::string_view set) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < set.size();) {
    const size_t length =
        std::min(PunctUtf8CharLength(static_cast<unsigned char>(set[at])), set.size() - at);
    pieces.push_back(absl::StrCat("(", RE2::QuoteMeta(PunctPiece(set.substr(at, length))), "+)"));
    at += length;
  }
  return absl::StrCat("(", absl::StrJoin(pieces, "|"), ")");
}

std::string UniversalPreprocSymbolSeparator::GetStringOfFirstBytesOfUTF8(absl::string_view set) {
  std::string leads;
  for (size_t at = 0; at < set.size();) {
    leads.push_back(set[at]);
    at += PunctUtf8CharLength(static_cast<unsigned char>(set[at]));
  }
  // std::unique drops only neighbouring duplicates, so the sort comes first. Comparing as unsigned
  // puts bytes from 0x80 up after ASCII even where char is signed.
  std::sort(leads.begin(), leads.end(),
            [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
  leads.erase(std::unique(leads.begin(), leads.end()), leads.end());
  return leads;
}

absl::Status UniversalPreprocSymbolSeparator::Initialize(absl::string_view options) {
  // State is cleared first and lead_bytes_ filled last, so after a failed Initialize Tokenize
  // finds no lead bytes and leaves tokens alone.
  patterns_.clear();
  replacements_.clear();
  lead_bytes_.clear();
  absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(options, ':');
  if (!parsed.ok()) return parsed.status();
  std::string set;
  for (const auto& [key, value] : *parsed) {
    if (key != "set") return absl::InvalidArgumentError(absl::StrCat("unknown argument: ", key));
    set = value;
  }
  absl::string_view characters;
  if (set == "brackets" || set == "separators" || set == "misc") {
    characters = set == "brackets" ? kBrackets : set == "separators" ? kSeparators : kMiscSymbols;
    patterns_.push_back(CompilePunctPattern(BuildRegexp(characters)));
    replacements_.push_back(R"( \1 )");
  } else if (set == "doublequotes") {
    characters = kDoubleQuotes;
    // The first pattern wants something other than a Hebrew letter, or the text's edge, before the
    // quotes; the second wants it after them. A quote between two Hebrew letters matches neither
    // and stays inside the word.
    patterns_.push_back(CompilePunctPattern(R"((^|[^\p{Hebrew}])(["]+))"));
    replacements_.push_back(R"(\1 \2 )");
    patterns_.push_back(CompilePunctPattern(R"((["]+)([^\p{Hebrew}]|$))"));
    replacements_.push_back(R"( \1 \2)");
  } else if (set == "constrained") {
    characters = kConstrained;
    // The same scheme with digits: "1,000" matches neither comma pattern, "a,b" matches this one
    // and "1,a" the next.
    patterns_.push_back(CompilePunctPattern(R"((^|[^\d])([,]+))"));
    replacements_.push_back(R"(\1 \2 )");
    patterns_.push_back(CompilePunctPattern(R"(([,]+)([^\d]|$))"));
    replacements_.push_back(R"( \1 \2)");
    patterns_.push_back(CompilePunctPattern("(^|[^lL])([\u00B7]+)"));
    replacements_.push_back(R"(\1 \2 )");
    patterns_.push_back(CompilePunctPattern("([\u00B7]+)([^lL]|$)"));
    replacements_.push_back(R"( \1 \2)");
  } else {
    return absl::InvalidArgumentError(absl::StrCat("unknown character set: ", set));
  }
  if (patterns_.size() != replacements_.size()) {
    return absl::InvalidArgumentError(
        absl::StrCat("The number of regular expressions and replacements don't match: ",
                     patterns_.size(), " vs ", replacements_.size()));
  }
  lead_bytes_ = GetStringOfFirstBytesOfUTF8(characters);
  return absl::OkStatus();
}

void UniversalPreprocSymbolSeparator::Tokenize(Language language, const std::list<Token>& tokens,
                                               const std::list<Token>::const_iterator& current,
                                               std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  if (text.empty() || lead_bytes_.empty()) return;
  // A cheap way out before the regular expressions. Characters can share a lead byte, so a hit
  // proves nothing: é passes for the misc set, as × also starts with 0xC3, and then matches no
  // pattern.
  if (text.find_first_of(lead_bytes_) == std::string::npos) return;
  std::string copy = text;
  for (size_t i = 0; i < patterns_.size(); ++i) {
    // The first pattern that hits has all its matches replaced and ends the call; later ones
    // aren't tried. In the constrained set "a,1,b" gives "a", "," and "1,b".
    if (RE2::GlobalReplace(&copy, *patterns_[i], replacements_[i]) > 0) {
      TextToTokens(copy, new_tokens);
      if (new_tokens->size() == 1) new_tokens->clear();
      return;
    }
  }
  VLOG(1) << "No match for " << GetShortName() << ": " << text;
}

// Component specs name the class before the slash, as in
// "UniversalPreprocSymbolSeparator/s:set=misc", so renaming a class breaks the specs that use it.
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocAmpersand);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocFinalPunct);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocLeftOpenings);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocRightClosings);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocPunctSequence);
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocSymbolSeparator);

}  // namespace universal_preprocessor
}  // namespace nlp

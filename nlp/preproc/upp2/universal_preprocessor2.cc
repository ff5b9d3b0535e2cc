#include "nlp/preproc/upp2/universal_preprocessor2.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/mutex.h"
#include "base/flags/commandlineflags.h"
#include "nlp/components/component_spec.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/upp2/universal_preproc_component.h"
#include "nlp/preproc/upp2/universal_preproc_component_factory.h"
#include "nlp/preproc/upp2/universal_token_list.h"
#include "nlp/preproc/upp2/upp2_script.h"
#include "nlp/preproc/upp2/upp2_utilities.h"
#include "re2/re2.h"
#include "i18n/utf8/encodingutils.h"
#include "i18n/utf8/letter.h"
#include "nlp/preproc/normalization/malayalam_normalization.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unilib.h"
#include "util/utf8/grapheme_clusters.h"
#include "util/utf8/normalize_utf8.h"

// Order matters: for each token the first operation that returns pieces wins, and several pieces
// are then offered to the list again from its first name. GetOperations skips the empty name after
// the last colon.
DEFINE_V1_string(universal_preproc_todo,
                 "long:left:finalpunct:emoticons:right:punctseq:symboldquot:symbolbrack:units:num:"
                 "symbolsep:symbolmisc:symbolcons:contractions:dates:segment:",
                 "Default todo of the universal preprocessor: operation names joined by ':'.");
ABSL_RETIRED_FLAG(bool, upp1_compatibility, false, "Retired; read by nothing.");

namespace nlp {
namespace universal_preprocessor {

const absl::string_view kUniversalPreprocComponents =
    "UniversalPreprocContractions/contractions,"
    "UniversalPreprocContractions/contractions_light:skip_contraction_list=true,"
    "UniversalPreprocAmpersand/ampersand,"
    "UniversalPreprocSymbolSeparator/symboldquot:set=doublequotes,"
    "UniversalPreprocSymbolSeparator/symbolbrack:set=brackets,"
    "UniversalPreprocSymbolSeparator/symbolsep:set=separators,"
    "UniversalPreprocSymbolSeparator/symbolmisc:set=misc,"
    "UniversalPreprocSymbolSeparator/symbolcons:set=constrained,"
    "UniversalPreprocEmoticons/emoticons,"
    "UniversalPreprocFinalPunct/finalpunct,"
    "UniversalPreprocIdentity/identity,"
    "UniversalPreprocLongText/long,"
    "UniversalPreprocPunctSequence/punctseq,"
    "UniversalPreprocPlaceholder/placeholder,"
    "UniversalPreprocLeftOpenings/left,"
    "UniversalPreprocRightClosings/right,"
    "UniversalPreprocNumbers/num,"
    "UniversalPreprocDates/dates,"
    "UniversalPreprocUnits/units,"
    "UniversalPreprocTags/tags,"
    "UniversalPreprocUPP1HyphenSplitter/upp1_hyphen_splitter,";

const absl::string_view kUniversalPreprocPomarSlimSegmenter =
    "UniversalPreprocSegment/pomar_segment:chinese_segmenter=POMAR_SLIM:"
    "japanese_segmenter=POMAR_SLIM:korean_segmenter=POMAR_SLIM:thai_segmenter=POMAR_SLIM";

namespace {

using i18n::languages::Language;

// ---- The normalisation map ---------------------------------------------------

struct NormalizationPair {
  // Both are code points, replaced one for one, but their UTF-8 lengths may differ: U+2014 takes
  // three bytes and its '-' one, which is why NormalizeCharacters keeps offsets.
  int32_t from;
  int32_t to;
};

// Punctuation of many scripts, typographic quotes, dashes and primes, and the
// small and full-width forms that have an ASCII (or Latin-1) counterpart.
constexpr NormalizationPair kNormalizationPairs[] = {
    {0x00AB, '"'}, {0x00BB, '"'},  // angle quotation marks
    {0x00AD, '-'},                 // soft hyphen
    {0x055D, ','},                 // Armenian comma
    {0x0589, '.'},                 // Armenian full stop
    {0x060C, ','},  {0x061B, ';'}, {0x061F, '?'}, {0x066A, '%'}, {0x06D4, '.'},  // Arabic
    {0x0964, '.'},  {0x0965, '.'}, {0x0970, '.'}, {0x09F7, '.'},  // dandas
    {0x0F08, '.'},  {0x0F0D, '.'}, {0x0F0E, '.'}, {0x0F0F, '.'}, {0x0F11, '.'},  // Tibetan shads
    {0x0F14, ','},                                                          // gter tsheg
    {0x0F3A, '('},  {0x0F3B, ')'}, {0x0F3C, '('}, {0x0F3D, ')'},
    {0x104A, '.'},  {0x104B, '.'},  // Myanmar section signs
    {0x1362, '.'},  {0x1363, ','}, {0x1364, ';'}, {0x1365, ':'}, {0x1366, ':'},
    {0x1367, '?'},  // Ethiopic
    {0x17D4, '.'},  {0x17D5, '.'}, {0x17D6, ':'},  // Khmer
    {0x2010, '-'},  {0x2011, '-'}, {0x2012, '-'}, {0x2013, '-'}, {0x2014, '-'},
    {0x2015, '-'},  // hyphens and dashes
    {0x2018, '\''}, {0x2019, '\''}, {0x201A, '\''}, {0x201B, '\''},
    {0x201C, '"'},  {0x201D, '"'}, {0x201E, '"'}, {0x201F, '"'},
    {0x2024, '.'},                 // one dot leader
    {0x2030, '%'},  {0x2031, '%'},  // per mille, per ten thousand
    {0x2032, '\''}, {0x2035, '\''},  // primes
    {0x2033, '"'},  {0x2034, '"'}, {0x2036, '"'}, {0x2037, '"'}, {0x2057, '"'},
    {0x2039, '<'},  {0x203A, '>'}, {0x203C, '!'}, {0x2047, '?'},
    {0x2212, '-'},  {0x2215, '/'}, {0x2216, '\\'}, {0x2217, '*'},
    {0x3001, ','},  {0x3002, '.'}, {0x3008, '<'}, {0x3009, '>'},
    {0x300A, '"'},  {0x300B, '"'}, {0x300C, '"'}, {0x300D, '"'}, {0x300E, '"'},
    {0x300F, '"'},  {0x3010, '"'}, {0x3011, '"'}, {0x3014, '"'}, {0x3015, '"'},
    {0x3016, '"'},  {0x3017, '"'}, {0x301D, '"'}, {0x301E, '"'}, {0x301F, '"'},
    {0xFE50, ','},  {0xFE51, ','}, {0xFE52, '.'}, {0xFE54, ';'}, {0xFE55, ':'},
    {0xFE56, '?'},  {0xFE57, '!'}, {0xFE58, '-'},  // small forms
    {0xFE59, '('},  {0xFE5A, ')'}, {0xFE5B, '{'}, {0xFE5C, '}'}, {0xFE5D, '['},
    {0xFE5E, ']'},  {0xFE5F, '#'}, {0xFE60, '&'}, {0xFE61, '*'}, {0xFE62, '+'},
    {0xFE63, '-'},  {0xFE64, '<'}, {0xFE65, '>'}, {0xFE66, '='}, {0xFE68, '\\'},
    {0xFE69, '$'},  {0xFE6A, '%'}, {0xFE6B, '@'},
    {0xFF40, '\''},  // full-width grave accent, as an apostrophe
    {0xFF5F, '('},  {0xFF60, ')'},  // full-width white parentheses
    {0xFF61, '.'},  {0xFF62, '"'}, {0xFF63, '"'}, {0xFF64, ','},  // half-width punctuation
    {0xFFE0, 0x00A2}, {0xFFE1, 0x00A3}, {0xFFE5, 0x00A5}, {0xFFE6, 0x20A9},  // currency
};

// Runs of code points folded in order onto a run starting at `to`.
struct NormalizationRun {
  // Both ends are included. A code point c maps to `to` + c - `first`: the full-width A, U+FF21,
  // gives 0x21 + 0x20 = 0x41.
  int32_t first;
  int32_t last;
  int32_t to;
};

// Full-width ASCII except the reverse solidus U+FF3C (not folded) and the
// grave accent (a pair above); the decimal digits of sixteen scripts.
constexpr NormalizationRun kNormalizationRuns[] = {
    {0xFF01, 0xFF3B, 0x21}, {0xFF3D, 0xFF3F, 0x5D}, {0xFF41, 0xFF5E, 0x61},
    {0x0660, 0x0669, '0'},  // Arabic-Indic
    {0x06F0, 0x06F9, '0'},  // extended Arabic-Indic
    {0x0966, 0x096F, '0'},  // Devanagari
    {0x09E6, 0x09EF, '0'},  // Bengali
    {0x0A66, 0x0A6F, '0'},  // Gurmukhi
    {0x0AE6, 0x0AEF, '0'},  // Gujarati
    {0x0BE6, 0x0BEF, '0'},  // Tamil
    {0x0C66, 0x0C6F, '0'},  // Telugu
    {0x0CE6, 0x0CEF, '0'},  // Kannada
    {0x0D66, 0x0D6F, '0'},  // Malayalam
    {0x0E50, 0x0E59, '0'},  // Thai
    {0x0ED0, 0x0ED9, '0'},  // Lao
    {0x0F20, 0x0F29, '0'},  // Tibetan
    {0x1040, 0x1049, '0'},  // Myanmar
    {0x1090, 0x1099, '0'},  // Myanmar Shan
    {0x17E0, 0x17E9, '0'},  // Khmer
};

constexpr size_t NormalizationMapSize() {
  size_t size = std::size(kNormalizationPairs);
  for (const NormalizationRun& run : kNormalizationRuns) size += run.last - run.first + 1;
  return size;
}
// 123 pairs, 92 full-width characters (59 + 3 + 30) and 160 digits (16 runs of 10). Adding or
// removing an entry has to change this number. The sum counts entries, so a code point listed
// twice would raise it but not the map's size.
static_assert(NormalizationMapSize() == 375);

constexpr int32_t kReplacementCharacter = 0xFFFD;
constexpr int32_t kEthiopicWordspace = 0x1361;
constexpr int32_t kArmenianComma = 0x055D;

// The range takes in the middle dot at its start and the two sound marks at its end, so a mark
// with no letter to join is converted as well.
bool IsHalfWidthKatakana(int32_t c) { return c >= 0xFF65 && c <= 0xFF9F; }
bool IsHalfWidthSoundMark(int32_t c) { return c == 0xFF9E || c == 0xFF9F; }
bool IsArmenian(int32_t c) { return c >= 0x0530 && c <= 0x058F; }

// White space, invisible separators and characters not fit for interchange.
bool BecomesSpace(int32_t c) {
  // The zero-width non-joiner and joiner, U+200C and U+200D, fall between the listed values: as
  // spaces they would break up emoji sequences and words that need them.
  return (c >= 0x2000 && c <= 0x200B) || UnicodeProps::IsWhitespace(c) || c == 0x200E ||
         c == 0x200F || c == 0x205F || c == 0xFEFF || !UniLib::IsInterchangeValid(c);
}

// Joins the tokens that meet inside a grapheme cluster of `input` (whose
// first byte is at `base`), or at a joiner between letters: whatever a pass
// cut, a cluster -- an emoji sequence, a keycap, a flag, a letter with its
// marks, joiners and selectors -- stays in one token, so that an engine that
// copies it copies it whole.
void JoinCutClusters(absl::string_view input, int32_t base, std::list<Token>* tokens) {
  if (tokens->size() < 2) return;
  // Byte offsets in `input` at which a cut is allowed; the binary search below needs them in
  // ascending order.
  const std::vector<size_t> starts = utf8::JoinedClusterBoundaries(input);
  const auto cuts = [&](const Token& left, const Token& right) {
    // Tokens with a gap between them, where white space was dropped, are not joined. The tests
    // against `base` and the input's size also turn away tokens that UnNormalizeCharacters could
    // not map, whose offsets may be -1.
    if (left.end != right.begin || left.begin < base || right.end < right.begin) return false;
    const size_t at = static_cast<size_t>(left.end - base);
    return at > 0 && static_cast<size_t>(right.end - base) <= input.size() &&
           !std::binary_search(starts.begin(), starts.end(), at);
  };
  // After a join `it` stays, as the longer token may have to take in the next one too. A flag of
  // two 4-byte regional indicators cut into [0, 4) and [4, 8) becomes [0, 8), since 4 is not a
  // boundary.
  for (auto it = tokens->begin(); std::next(it) != tokens->end();) {
    const auto next = std::next(it);
    if (!cuts(*it, *next)) {
      it = next;
      continue;
    }
    // The text is cut afresh from the input, so it agrees with the widened offsets.
    it->text = std::string(input.substr(it->begin - base, next->end - it->begin));
    it->end = next->end;
    it->is_fixed = it->is_fixed || next->is_fixed;
    tokens->erase(next);
  }
}

void AppendCodePoint(int32_t c, std::string* out) {
  // Four bytes hold the longest UTF-8 form; the encoder returns how many it wrote.
  char buffer[4];
  out->append(buffer, EncodingUtils::EncodeAsUTF8Char(c, buffer));
}

// Tokens in log lines: text, begin, end and is_fixed, tab-separated; at most
// 100 of them.
template <typename Tokens>
std::string TokensForLog(const Tokens& tokens) {
  std::string out;
  int written = 0;
  for (const Token& token : tokens) {
    if (written == 100) {
      out += " ...";
      break;
    }
    absl::StrAppend(&out, written == 0 ? "" : " ", token.text, "\t", token.begin, "\t", token.end,
                    "\t", token.is_fixed ? "true" : "false");
    ++written;
  }
  return out;
}

}  // namespace

struct UniversalPreprocessor2::OperationsCache {
  absl::Mutex mutex;
  std::string todo ABSL_GUARDED_BY(mutex);
  std::vector<UniversalPreprocComponent*> ops ABSL_GUARDED_BY(mutex);
};

const UniversalPreprocessor2* UniversalPreprocessor2::GetSingleton() {
  // Initialised once even when several threads arrive together, and never deleted, so it stays
  // usable while the process shuts down.
  static const UniversalPreprocessor2* const kInstance = new UniversalPreprocessor2();
  return kInstance;
}

UniversalPreprocessor2::UniversalPreprocessor2(const UPP2Options& options)
    : UniversalPreprocessor2() {}

UniversalPreprocessor2::LazyPattern::LazyPattern(std::string pattern)
    : pattern_(std::move(pattern)) {}

UniversalPreprocessor2::LazyPattern::~LazyPattern() = default;

const RE2& UniversalPreprocessor2::LazyPattern::operator*() const {
  // Compiles on first use; threads that arrive meanwhile wait, and later calls go straight to the
  // compiled pattern.
  absl::call_once(once_, [this] {
    compiled_ = std::make_unique<RE2>(re2::StringPiece(pattern_.data(), pattern_.size()));
    // The patterns are constants of the program: a failure is a defect.
    CHECK(compiled_->ok()) << "bad pattern " << pattern_ << ": " << compiled_->error();
  });
  return *compiled_;
}

namespace {

// Goes inside a bracket expression, so it has no brackets of its own. Han, kana and Hangul are not
// in it: dotted forms in those scripts do not count as abbreviations.
constexpr absl::string_view kScriptClasses =
    "\\p{Latin}\\p{Cyrillic}\\p{Greek}\\p{Arabic}\\p{Armenian}\\p{Georgian}\\p{Hebrew}"
    "\\p{Bengali}\\p{Tamil}\\p{Telugu}\\p{Kannada}\\p{Gujarati}\\p{Malayalam}"
    "\\p{Gurmukhi}\\p{Devanagari}\\p{Sinhala}\\p{Khmer}\\p{Thai}\\p{Tibetan}\\p{Oriya}"
    "\\p{Myanmar}\\p{Lao}\\p{Ethiopic}\\p{Cherokee}\\p{Canadian_Aboriginal}";

}  // namespace

// The patterns are used with FullMatch and need no anchors. number_ takes "-.5" and "1,234.5",
// fraction_ "1/2", clock_time_ "9:30" and "09:30:15", telephone_ "(555)555-0100". abbreviation_
// wants at least two periods: "e.g." is the part "e." followed by "g.", while "etc." does not
// match.
UniversalPreprocessor2::UniversalPreprocessor2()
    : token_matcher_(kBuiltInTokenList),
      word_("(\\w+)"),
      number_("([\\+\\-]?\\.?)(\\d+)([,\\.]\\d+)*(\\+?)"),
      ordinal_("\\d+\\."),
      fraction_("[\\+\\-]?\\d+(/\\d+)+"),
      clock_time_("\\d{1,2}:\\d{2}(:\\d{2})?"),
      telephone_("(\\+\\d{1,2})?\\(\\d{3}\\)(\\d{3}|[A-Z]{3})\\-(\\d{4}|[A-Z]{4})"),
      abbreviation_(absl::StrCat("-?([[:alnum:]", kScriptClasses, "]{1,4}\\.-?)+[[:alpha:]",
                                 kScriptClasses, "]{1,2}\\.")),
      hashtag_("[@#][_a-zA-Z]+([\\_da-zA-Z]*)"),
      tag_("</[A-Za-z]+>|<[A-Za-z]+(\\b[^>]*)?/?>"),
      operations_cache_(std::make_unique<OperationsCache>()) {
  // The script pass treats Common as neutral, so a lookup that does not put NUL there is reported;
  // construction goes on all the same.
  const UnicodeScript zero_script = GetUnicodeScript(0);
  if (zero_script != UScript_Common) {
    LOG(ERROR) << "During initialization, GetUnicodeScript(0) returned " << zero_script
               << " instead of " << UScript_Common;
  }
  // The lists are constants of the program: a failure here is a defect.
  absl::StatusOr<std::set<std::string>> specs =
      ComponentUtilities::GetComponentSpecs(kUniversalPreprocComponents);
  CHECK(specs.ok()) << "status_or is OK: " << specs.status();
  CHECK(specs->insert(std::string(kUniversalPreprocPomarSlimSegmenter)).second)
      << "duplicate value: " << kUniversalPreprocPomarSlimSegmenter;
  factory_ = std::make_unique<UniversalPreprocComponentFactory>();
  // Components are made when a todo first names them: the segmenters among
  // them are costly and most pairs never use them.
  for (const std::string& spec : *specs) {
    absl::StatusOr<ComponentWorkerSpec> parsed = ComponentWorkerSpec::Create(spec);
    CHECK(parsed.ok()) << "status_or is OK: " << parsed.status();
    component_specs_[parsed->GetShortName()] = spec;
    component_specs_[spec] = spec;
  }

  const std::string scripts =
      "\\p{Latin}\\p{Cyrillic}\\p{Greek}\\p{Arabic}\\p{Armenian}\\p{Georgian}\\p{Hebrew}"
      "\\p{Bengali}\\p{Tamil}\\p{Telugu}\\p{Kannada}\\p{Gujarati}\\p{Malayalam}"
      "\\p{Gurmukhi}\\p{Devanagari}\\p{Sinhala}\\p{Khmer}\\p{Thai}\\p{Tibetan}\\p{Oriya}"
      "\\p{Myanmar}\\p{Lao}\\p{Ethiopic}\\p{Cherokee}\\p{Canadian_Aboriginal}";
  // In lower case, because IsTag lowers a name before looking it up. Other tags are not split off
  // and stay ordinary text.
  tag_names_ = {"a", "br"};
  FillNormalizationMap();
}

UniversalPreprocessor2::~UniversalPreprocessor2() = default;

void UniversalPreprocessor2::FillNormalizationMap() {
  normalization_map_.reserve(NormalizationMapSize());
  for (const NormalizationPair& pair : kNormalizationPairs) {
    normalization_map_[pair.from] = pair.to;
  }
  for (const NormalizationRun& run : kNormalizationRuns) {
    // The Thai digit three, U+0E53, gives '0' + 0x0E53 - 0x0E50 = '3'.
    for (int32_t c = run.first; c <= run.last; ++c) normalization_map_[c] = run.to + c - run.first;
  }
}

// Returns the folded text and, for each byte at which one of its characters starts, the input
// offset that character came from; entries in between are -1. "a—b" has 5 bytes and becomes "a-b",
// with offsets 0, 1 and 4 for its characters and 5 for the end. UnNormalizeCharacters reads the
// table to undo the folding.
std::pair<std::string, std::vector<int32_t>> UniversalPreprocessor2::NormalizeCharacters(
    Language language, absl::string_view text) const {
  // Code points with the input bytes each was decoded from (1 for an
  // ill-formed byte, which decodes to U+FFFD).
  std::vector<int32_t> code_points;
  std::vector<int32_t> lengths;
  code_points.reserve(text.size());
  lengths.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    int c = 0;
    const int available = static_cast<int>(std::min<size_t>(text.size() - at, 4));
    int length = EncodingUtils::DecodeUTF8Char(text.data() + at, available, &c);
    // A real U+FFFD takes three bytes. With another length the decoder met an ill-formed byte,
    // which is counted as one so that decoding resumes right after it.
    if (c == kReplacementCharacter && length != 3) length = 1;
    code_points.push_back(c);
    lengths.push_back(length);
    at += length;
  }

  // An empty text still has the entry for its end.
  std::vector<int32_t> offsets(std::max<size_t>(4 * text.size(), 1), -1);
  std::string normalized;
  normalized.reserve(text.size());
  // Input bytes consumed so far. Each branch below adds the length of every code point it takes,
  // and moves k along when it takes two; otherwise later offsets would shift.
  int32_t in = 0;
  const size_t count = code_points.size();
  for (size_t k = 0; k < count; ++k) {
    const int32_t c = code_points[k];
    // Noted before the character is appended, when normalized.size() is the index of its first
    // byte. The index stays in range: one input byte gives at most three output bytes, for U+FFFD,
    // so n bytes reach index 3n at most, below the table's 4n.
    offsets[normalized.size()] = in;
    int32_t out = c;
    if (IsHalfWidthKatakana(c)) {
      std::string half_width_text;
      AppendCodePoint(c, &half_width_text);
      // A voiced kana is written as two characters in half-width form: U+FF76 U+FF9E corresponds
      // to the single U+30AC. The mark is therefore offered to the converter along with the
      // letter.
      const bool with_mark = k + 1 < count && IsHalfWidthSoundMark(code_points[k + 1]);
      if (with_mark) AppendCodePoint(code_points[k + 1], &half_width_text);
      CHECK(half_width_text.size() == 3 || half_width_text.size() == 6)
          << "half_width_text.size() == 3 || half_width_text.size() == 6";
      std::string full_width;
      UTF8HalfWidthKatakanaToFullWidth(half_width_text, &full_width);
      in += lengths[k];
      // Three bytes back mean one character. Six mean the mark did not combine: the letter alone
      // is written now and the mark gets its own round.
      if (with_mark && full_width.size() == 3) {
        // The mark was combined with the letter.
        in += lengths[k + 1];
        ++k;
      }
      if (!full_width.empty()) {
        int first = c;
        EncodingUtils::DecodeUTF8Char(full_width.data(),
                                      static_cast<int>(std::min<size_t>(full_width.size(), 4)),
                                      &first);
        out = first;
      }
    } else if (c == kEthiopicWordspace) {
      // A single wordspace stays U+1361, as `out` still holds c.
      if (k + 1 < count && code_points[k + 1] == kEthiopicWordspace) {
        // A double wordspace is a full stop.
        out = '.';
        in += lengths[k] + lengths[k + 1];
        ++k;
      } else {
        in += lengths[k];
      }
    } else if (c == '`' && k > 0 && IsArmenian(code_points[k - 1])) {
      // Armenian emphasis mark written with a backtick.
      out = normalization_map_.at(kArmenianComma);
      in += lengths[k];
    } else {
      // Tested ahead of the map. White space, line breaks included, becomes ' ', the one character
      // GetWhitespaceSeparatedTokens looks for.
      if (BecomesSpace(c)) {
        out = ' ';
      } else if (const auto mapped = normalization_map_.find(c);
                 mapped != normalization_map_.end()) {
        out = mapped->second;
      }
      in += lengths[k];
    }
    AppendCodePoint(out, &normalized);
  }
  // The entry for the end, without which a token reaching the end of the text could not be mapped
  // back.
  offsets[normalized.size()] = in;
  VLOG(1) << "Normalized text: " << normalized;
  return {std::move(normalized), std::move(offsets)};
}

std::list<Token> UniversalPreprocessor2::UnNormalizeCharacters(
    absl::string_view input, const std::vector<int32_t>& offsets, int32_t base,
    const std::list<Token>& tokens) const {
  // A position outside the table reads as -1, like one inside a character, so the one test below
  // catches both.
  const auto offset_at = [&offsets](int32_t position) {
    return position >= 0 && static_cast<size_t>(position) < offsets.size() ? offsets[position]
                                                                             : -1;
  };
  std::list<Token> result = tokens;
  for (Token& token : result) {
    const int32_t b = offset_at(token.begin);
    const int32_t e = offset_at(token.end);
    if (b == -1 || e == -1 || e < b || static_cast<size_t>(e) > input.size()) {
      // The input is user text: only its length goes to the error log.
      LOG(ERROR) << "Bad token: begin=" << b << " end=" << e
                 << " orig_text.length()=" << input.size();
      VLOG(1) << "Bad token: orig_text: " << input;
      token.begin = b;
      token.end = e;
      continue;
    }
    // Takes the original bytes back. With "a—b" at base 10, the token "-" at [1, 2) has input
    // offsets 1 and 4 and becomes "—" at [11, 14).
    token.text = std::string(input.substr(b, e - b));
    token.begin = b + base;
    token.end = e + base;
  }
  return result;
}

// Replaces the token at `it` by the new ones, whose texts must cover it. Offsets come from a
// running sum of byte lengths, whatever offsets the new tokens carry: "2019漢" at [5, 12) gives [5,
// 9) and [9, 12). Returns the first new token, for another look at the pieces, or with `after` the
// token behind them. Once tokens are spliced in, `it` is no longer valid.
std::list<Token>::iterator UniversalPreprocessor2::SplitToken(const std::vector<Token>& new_tokens,
                                                              std::list<Token>* tokens,
                                                              std::list<Token>::iterator it,
                                                              bool after) const {
  if (new_tokens.empty()) {
    // Dropping the token would lose its text.
    LOG(ERROR) << "SplitToken is called with empty splice.";
    return after ? std::next(it) : it;
  }
  int32_t position = it->begin;
  auto first = tokens->end();
  for (const Token& new_token : new_tokens) {
    const absl::string_view text = absl::StripAsciiWhitespace(new_token.text);
    if (text.empty()) LOG(ERROR) << "Splice contains an empty token";
    const auto inserted = tokens->insert(it, Token(text, new_token.is_fixed, position));
    if (first == tokens->end()) first = inserted;
    position += static_cast<int32_t>(text.size());
  }
  if (position != it->end) {
    // The texts are user text: only offsets go to the error log.
    LOG(ERROR) << "invalid token splice: " << new_tokens.size() << " new tokens end at "
               << position << ", the replaced token spans [" << it->begin << ", " << it->end
               << ")";
    VLOG(1) << "invalid token splice:\n'" << TokensForLog(new_tokens) << "'\n"
            << "original text: '" << it->text << "'";
  }
  // Erased last, since the offsets and text of `it` are read until here.
  const auto next = tokens->erase(it);
  return after ? next : first;
}

void UniversalPreprocessor2::Normalize(std::string* text) {
  Normalize(i18n::languages::UNKNOWN_LANGUAGE, text, nullptr, false);
}

void UniversalPreprocessor2::Normalize(Language language, std::string* text,
                                       OffsetMap* offset_map, bool malayalam) {
  // Both languages leave the text as it came, without the repair of ill-formed UTF-8 below.
  if (language == i18n::languages::BURMESE) {
    LOG(ERROR) << "Normalize not implemented for BURMESE on mobile";
    return;
  }
  if (language == i18n::languages::HAWAIIAN) {
    LOG(ERROR) << "Normalize not implemented for HAWAIIAN on mobile";
    return;
  }
  // Comes ahead of NormalizeForDisplay, so offset_map is built on the repaired text.
  UniLib::CoerceToStructurallyValid(text, ' ');
  std::string normalized;
  NormalizeUTF8::NormalizeForDisplay(*text, /*is_plain_text=*/true, &normalized, offset_map);
  if (language == i18n::languages::MALAYALAM || malayalam) {
    // Works on the text already normalised and takes the same offset_map. A failure is logged, and
    // the text is still handed back.
    const absl::Status chillus = NormalizeMalayalamChilluEncoding(&normalized, offset_map);
    if (!chillus.ok()) LOG(ERROR) << "Malayalam chillus left as they were: " << chillus;
  }
  *text = std::move(normalized);
}


// ---- Operations and tokenisation --------------------------------------------

std::string UniversalPreprocessor2::GetDefaultTodo() { return FLAGS_universal_preproc_todo; }

absl::StatusOr<UniversalPreprocComponent*> UniversalPreprocessor2::ComponentNamed(
    absl::string_view name) const {
  if (UniversalPreprocComponent* made = factory_->GetComponent(name)) return made;
  const auto spec = component_specs_.find(name);
  if (spec != component_specs_.end()) return factory_->CreateComponentWithStatus(spec->second);
  // Every component is made first, so that the error lists all their names.
  for (const auto& [key, text] : component_specs_) {
    absl::StatusOr<UniversalPreprocComponent*> made = factory_->CreateComponentWithStatus(text);
    if (!made.ok()) return made.status();
  }
  return factory_->GetComponentOrDie(name);
}

absl::StatusOr<std::vector<UniversalPreprocComponent*>> UniversalPreprocessor2::GetOperations(
    absl::string_view todo) const {
  OperationsCache& cache = *operations_cache_;
  absl::MutexLock lock(&cache.mutex);
  if (todo != cache.todo) {
    std::vector<UniversalPreprocComponent*> ops;
    for (absl::string_view piece : absl::StrSplit(todo, ':', absl::SkipEmpty())) {
      absl::StatusOr<UniversalPreprocComponent*> component = ComponentNamed(piece);
      if (!component.ok()) return component.status();
      ops.push_back(*component);
    }
    cache.ops = std::move(ops);
    cache.todo = std::string(todo);
  }
  // Returned as a copy, as another thread may replace cache.ops once the lock is released.
  return cache.ops;
}

absl::Status UniversalPreprocessor2::SafeTokenize(absl::string_view text,
                                                  std::vector<Token>* tokenized_text) const {
  return SafeTokenize(i18n::languages::UNKNOWN_LANGUAGE, GetDefaultTodo(), text, tokenized_text);
}

absl::Status UniversalPreprocessor2::SafeTokenize(Language language_hint, absl::string_view text,
                                                  std::vector<Token>* tokenized_text) const {
  return SafeTokenize(language_hint, GetDefaultTodo(), text, tokenized_text);
}

absl::Status UniversalPreprocessor2::SafeTokenize(Language language_hint, absl::string_view todo,
                                                  absl::string_view text,
                                                  std::vector<Token>* tokenized_text) const {
  // Starting at 0 makes the resulting offsets byte positions in `text`.
  const std::list<Token> input = {Token(text, false, 0)};
  return SafeTokenize(language_hint, todo, input, tokenized_text);
}

absl::Status UniversalPreprocessor2::SafeTokenize(Language language_hint, absl::string_view todo,
                                                  const std::list<Token>& input_text,
                                                  std::vector<Token>* tokenized_text) const {
  // Cleared before the first return, so after an error the caller finds no tokens from an earlier
  // call.
  tokenized_text->clear();
  if (input_text.empty()) return absl::OkStatus();
  Language language = language_hint;
  if (language == i18n::languages::UNKNOWN_LANGUAGE) {
    // Detection sees the tokens as one text, so kana in one of them decides the language for the
    // rest as well.
    std::string all;
    for (const Token& token : input_text) all += token.text;
    language = DetectTextLanguage(all);
  }
  absl::StatusOr<std::vector<UniversalPreprocComponent*>> ops = GetOperations(todo);
  if (!ops.ok()) return ops.status();

  std::vector<Token> new_tokens;
  for (const Token& input : input_text) {
    if (input.text.empty()) continue;
    auto [normalized, offsets] = NormalizeCharacters(language, input.text);
    std::list<Token> tokens;
    // From here to UnNormalizeCharacters, offsets count bytes of the normalised text, starting at
    // 0 for each input token. A token that came in fixed passes through uncut.
    tokens.emplace_back(normalized, input.is_fixed, 0,
                        static_cast<int32_t>(normalized.size()));
    // The order matters. Tags go first, because one with attributes contains spaces that would
    // tear it apart. Script splitting goes last, because it marks its cuts with spaces and needs
    // unfixed tokens that have none.
    GetTagSeparatedTokens(&tokens);
    GetWhitespaceSeparatedTokens(&tokens);
    GetScriptSeparatedTokens(&tokens);
    if (VLOG_IS_ON(1)) VLOG(1) << "Script separated tokens: " << TokensForLog(tokens);

    // Each unfixed token is first tested for being complete as it stands, then offered to the
    // operations. When one of them cuts it, the loop goes on from the first piece, so the pieces
    // run through the same tests.
    for (auto it = tokens.begin(); it != tokens.end();) {
      GetFixedTokenAnnotation(tokens, it);
      if (it->is_fixed) {
        VLOG(1) << "Skip token: " << it->text;
        ++it;
        continue;
      }
      UniversalPreprocComponent* splitter = nullptr;
      for (UniversalPreprocComponent* op : *ops) {
        // Operations may append to the list, as UniversalPreprocSegment does, so it has to be
        // emptied for each.
        new_tokens.clear();
        op->Tokenize(language, tokens, it, &new_tokens);
        if (!new_tokens.empty()) {
          splitter = op;
          break;
        }
      }
      if (splitter == nullptr) {
        ++it;
        continue;
      }
      if (VLOG_IS_ON(1)) {
        VLOG(1) << splitter->GetShortName() << "\tTokenized text(" << it->text.size() << ") "
                << absl::string_view(it->text).substr(0, 100) << " into "
                << TokensForLog(new_tokens);
      }
      const size_t count = new_tokens.size();
      const bool single_fixed = count == 1 && new_tokens.front().is_fixed;
      if (count == 1 && !single_fixed) {
        // The text is user text: only its length goes to the error log.
        LOG(ERROR) << splitter->GetShortName() << " tokenized a token of " << it->text.size()
                   << " bytes into a single token with is_fixed == false. It must return "
                   << "empty new_tokens instead, which is equivalent and faster.";
        VLOG(1) << splitter->GetShortName() << " tokenized " << it->text
                << " into a single unfixed token";
      }
      // Passing false brings back the first new token. Several pieces are looked at again; a
      // single piece is stepped over, since the same operation could return it again without end.
      it = SplitToken(new_tokens, &tokens, it, false);
      if (count == 1) ++it;
    }
    // Offsets go back to the input before clusters are joined, because cluster boundaries are
    // worked out on the original text.
    tokens = UnNormalizeCharacters(input.text, offsets, input.begin, tokens);
    JoinCutClusters(input.text, input.begin, &tokens);
    tokenized_text->insert(tokenized_text->end(), tokens.begin(), tokens.end());
  }
  return absl::OkStatus();
}

void UniversalPreprocessor2::Tokenize(absl::string_view text,
                                      std::vector<Token>* tokenized_text) const {
  // On failure the error goes to the log and the result is empty, since SafeTokenize clears it
  // first and adds tokens only once the operations are found.
  const absl::Status status = SafeTokenize(text, tokenized_text);
  if (!status.ok()) LOG(ERROR) << "SafeTokenize(text, tokenized_text): " << status;
}

void UniversalPreprocessor2::Tokenize(Language language_hint, absl::string_view text,
                                      std::vector<Token>* tokenized_text) const {
  const absl::Status status = SafeTokenize(language_hint, text, tokenized_text);
  if (!status.ok()) LOG(ERROR) << "SafeTokenize(language_hint, text, tokenized_text): " << status;
}

void UniversalPreprocessor2::Tokenize(Language language_hint, absl::string_view todo,
                                      absl::string_view text,
                                      std::vector<Token>* tokenized_text) const {
  const absl::Status status = SafeTokenize(language_hint, todo, text, tokenized_text);
  if (!status.ok()) {
    LOG(ERROR) << "SafeTokenize(language_hint, todo, text, tokenized_text): " << status;
  }
}

void UniversalPreprocessor2::Tokenize(Language language_hint, absl::string_view todo,
                                      const std::list<Token>& input_text,
                                      std::vector<Token>* tokenized_text) const {
  const absl::Status status = SafeTokenize(language_hint, todo, input_text, tokenized_text);
  if (!status.ok()) {
    LOG(ERROR) << "SafeTokenize(language_hint, todo, input_text, tokenized_text): " << status;
  }
}

Language UniversalPreprocessor2::DetectTextLanguage(absl::string_view text) const {
  // The first kana or bopomofo character decides. Han alone says nothing, as several languages
  // share it: "漢字です" runs past 漢字 and answers Japanese at で.
  for (int c : EncodingUtils::DecodeUTF8(text)) {
    const UnicodeScript script = GetUnicodeScript(c);
    if (script == UScript_Bopomofo) return i18n::languages::CHINESE;
    if (script == UScript_Hiragana || script == UScript_Katakana) {
      return i18n::languages::JAPANESE;
    }
  }
  return i18n::languages::UNKNOWN_LANGUAGE;
}

std::string UniversalPreprocessor2::GetText(const std::vector<Token>& tokens) {
  std::vector<absl::string_view> texts;
  texts.reserve(tokens.size());
  for (const Token& token : tokens) texts.push_back(token.text);
  // The spaces mark token boundaries, not spaces of the input: "2019漢" cut in two comes out as
  // "2019 漢".
  return absl::StrJoin(texts, " ");
}

std::string UniversalPreprocessor2::GetTokenizedText(absl::string_view text) {
  std::string copy(text);
  // SafeTokenize does not run this step itself, so it is done here.
  Normalize(i18n::languages::UNKNOWN_LANGUAGE, &copy, nullptr, false);
  std::vector<Token> tokens;
  GetSingleton()->Tokenize(copy, &tokens);
  return GetText(tokens);
}

// ---- Pre-splitting and fixed tokens -------------------------------------------

void UniversalPreprocessor2::GetTagSeparatedTokens(std::list<Token>* tokens) const {
  const auto blank = [](absl::string_view text) {
    return absl::StripAsciiWhitespace(text).empty();
  };
  for (auto it = tokens->begin(); it != tokens->end();) {
    if (it->is_fixed) {
      ++it;
      continue;
    }
    bool replaced = false;
    // Looks for the first listed tag in the token. "see <br/>now" at [0, 12) becomes "see " at [0,
    // 4), the fixed tag at [4, 9) and "now" at [9, 12); the whitespace pass later trims the
    // prefix.
    for (size_t position = 0; position < it->text.size();) {
      const size_t open = it->text.find('<', position);
      if (open == std::string::npos) break;
      const size_t close = it->text.find('>', open);
      if (close == std::string::npos) break;
      const std::string candidate = it->text.substr(open, close - open + 1);
      if (!IsTag(candidate)) {
        position = close + 1;
        continue;
      }
      const int32_t begin = it->begin;
      const int32_t p = static_cast<int32_t>(open);
      const int32_t n = static_cast<int32_t>(candidate.size());
      const absl::string_view prefix = absl::string_view(it->text).substr(0, open);
      const absl::string_view suffix = absl::string_view(it->text).substr(close + 1);
      // The views point into the token that is erased below.
      const bool has_suffix = !blank(suffix);
      if (!blank(prefix)) tokens->insert(it, Token(prefix, false, begin, begin + p));
      tokens->insert(it, Token(candidate, true, begin + p, begin + p + n));
      // The suffix is searched next; without one, the token after the tag.
      if (has_suffix) tokens->insert(it, Token(suffix, false, begin + p + n, it->end));
      const auto after = tokens->erase(it);
      // The suffix, inserted last, now stands just before `after`, and the outer loop searches it
      // for further tags.
      it = has_suffix ? std::prev(after) : after;
      replaced = true;
      break;
    }
    if (!replaced) ++it;
  }
}

void UniversalPreprocessor2::GetWhitespaceSeparatedTokens(std::list<Token>* tokens) const {
  for (auto it = tokens->begin(); it != tokens->end();) {
    // Looking for ' ' is enough, as NormalizeCharacters has turned other white space into it.
    if (it->is_fixed || it->text.find(' ') == std::string::npos) {
      ++it;
      continue;
    }
    // A view of the token's own text, valid until the erase after the loop.
    const absl::string_view text = it->text;
    for (size_t at = 0; at < text.size();) {
      // Without another space find gives npos, and min brings it down to the end of the text. In a
      // run of spaces `end` equals `at` and no token is made: " a  b" gives "a" at [1, 2) and "b"
      // at [4, 5).
      const size_t end = std::min(text.find(' ', at), text.size());
      if (end > at) {
        const int32_t begin = it->begin + static_cast<int32_t>(at);
        tokens->insert(it, Token(text.substr(at, end - at), false, begin,
                                 begin + static_cast<int32_t>(end - at)));
      }
      at = end + 1;
    }
    it = tokens->erase(it);
  }
}

namespace {

// Marks that repeat what stands before them. GetScriptSeparatedTokens gives those with the Common
// script the running script, so that no cut falls in front of them.
bool IsIterationMark(int32_t c) {
  return c == 0x3005 || (c >= 0x3031 && c <= 0x3035) || c == 0x303B || c == 0x309D ||
         c == 0x309E || c == 0x30FD || c == 0x30FE;
}

// Groups scripts that may share a token: kana and bopomofo with Han, so "漢字です" stays whole for the
// segmenter, and Greek and Cyrillic with Latin. SegmentTokenScript uses the same groups, and the
// two have to agree.
int ScriptClass(int script) {
  switch (script) {
    case UScript_Hiragana:
    case UScript_Katakana:
    case UScript_Bopomofo:
    case UScript_Han:
      return UScript_Han;
    case UScript_Greek:
    case UScript_Cyrillic:
      return UScript_Latin;
    default:
      return script;
  }
}

bool SameScript(int a, int b) {
  const int class_a = ScriptClass(a);
  const int class_b = ScriptClass(b);
  if (class_a == class_b) return true;
  // Common characters go with spaced scripts, as in "abc1", but are parted from unspaced ones, as
  // in "2019漢".
  if (class_a == UScript_Common) return !IsUnspacedScript(class_b);
  if (class_b == UScript_Common) return !IsUnspacedScript(class_a);
  return false;
}

}  // namespace

void UniversalPreprocessor2::GetScriptSeparatedTokens(std::list<Token>* tokens) const {
  // Kept from token to token, since an iteration mark, or a period after Thai, that opens a token
  // takes the script of the text before it. Otherwise the first character sets it anew.
  int running = UScript_Common;
  for (auto it = tokens->begin(); it != tokens->end();) {
    if (it->is_fixed) {
      ++it;
      continue;
    }
    const std::vector<int> code_points = EncodingUtils::DecodeUTF8(it->text);
    std::string buffer;
    buffer.reserve(it->text.size() + 8);
    bool split = false;
    int previous = 0;
    for (size_t k = 0; k < code_points.size(); ++k) {
      const int c = code_points[k];
      int script = GetUnicodeScript(c);
      // Both exceptions replace Common by the running script. Without them SameScript would cut
      // the mark, or the period of a Thai abbreviation, off the text it belongs to.
      if (script == UScript_Common) {
        if (IsIterationMark(c)) {
          script = running;
        } else if (running == UScript_Thai && c == '.') {
          script = UScript_Thai;
        }
      }
      if (k == 0) {
        running = script;
      } else if (previous >= '0' && previous <= '9' &&
                 (c == 0x5E74 || c == 0x65E5 || c == 0x6708)) {
        // Year, month and day signs stay with the digits before them: "2019年5月" is cut before the
        // 5 but not before 年 or 月.
        running = script;
      } else if (SameScript(script, running)) {
        // Leading Common characters take on the first real script: in "1a漢" the run is Latin from
        // the a on, and the cut falls before 漢.
        if (running == UScript_Common) running = script;
      } else {
        split = true;
        buffer.push_back(' ');
        running = script;
      }
      AppendCodePoint(c, &buffer);
      previous = c;
    }
    if (!split) {
      ++it;
      continue;
    }
    std::vector<Token> pieces;
    TextToTokens(buffer, &pieces);
    // Each piece already holds one run, so the walk goes on behind them.
    it = SplitToken(pieces, tokens, it, true);
  }
}

void UniversalPreprocessor2::GetFixedTokenAnnotation(const std::list<Token>& tokens,
                                                     std::list<Token>::iterator it) const {
  if (it->is_fixed) return;
  const std::string& text = it->text;
  const auto fix = [&it](absl::string_view why) {
    VLOG(1) << why << it->text;
    it->is_fixed = true;
  };
  // The first character is as long as the whole text only when there is just one.
  int c = 0;
  if (!text.empty() &&
      EncodingUtils::DecodeUTF8Char(text.data(), static_cast<int>(std::min<size_t>(text.size(), 4)),
                                    &c) == static_cast<int>(text.size())) {
    return fix("Fix single char token ");
  }
  // In RE2 \w covers ASCII letters, digits and the underscore, so "Привет" is not fixed by this
  // test.
  if (RE2::FullMatch(text, *word_)) return fix("Fix alpha token ");
  if (std::any_of(text.begin(), text.end(),
                  [](char ch) { return ch >= '0' && ch <= '9'; })) {
    if (RE2::FullMatch(text, *number_) || RE2::FullMatch(text, *fraction_) ||
        RE2::FullMatch(text, *clock_time_) || RE2::FullMatch(text, *telephone_)) {
      return fix("Fix number token ");
    }
    // "3." is kept whole only with a token behind it. At the end of the list its period may close
    // the sentence and is left to the operations.
    if (std::next(std::list<Token>::const_iterator(it)) != tokens.end() &&
        RE2::FullMatch(text, *ordinal_)) {
      return fix("Fix cardinal token ");
    }
  }
  if (token_matcher_.HasToken(text)) return fix("Fix TokenMatch-listed token ");
  if (IsGenericAbbreviation(text)) return fix("Fix abbreviation token ");
  if (IsUrlOrEmail(text)) return fix("Fix url/email token ");
  if (IsTwitterLink(text)) {
    VLOG(1) << "Fix twitter hashtag or link";
    it->is_fixed = true;
  }
}

bool UniversalPreprocessor2::IsTag(const std::string& s) const {
  if (s.empty()) return false;
  // Skips "</" or "<". For "</A>" the name runs from 2 to 3 and is lowered to "a"; "<>" leaves an
  // empty name, which is not in tag_names_.
  const size_t start = s.rfind("</", 0) == 0 ? 2 : 1;
  const size_t end = std::min(s.find_first_of(" />", start), s.size());
  const std::string name =
      start < end ? UniLib::ToLower(s.data() + start, static_cast<int>(end - start)) : "";
  VLOG(1) << "potential tagname: " << name;
  if (!tag_names_.contains(name) || !RE2::FullMatch(s, *tag_)) return false;
  VLOG(1) << "Found tag: '" << s << "'";
  return true;
}

bool UniversalPreprocessor2::IsGenericAbbreviation(absl::string_view text) const {
  // The pattern ends in a period, so the look at the last byte settles other tokens without
  // running it.
  return !text.empty() && text.back() == '.' && RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *abbreviation_);
}

bool UniversalPreprocessor2::IsUrlOrEmail(const std::string& s) const {
  if (s.find('.') == std::string::npos) return false;
  // With a trailing symbol the token stays open, so that an operation can cut the symbol off; the
  // remaining piece then comes back here through the loop in SafeTokenize.
  if (EndsWithTrailingSymbol(s)) return false;
  if (UPP2Utilities::IsValidUrl(s)) {
    VLOG(1) << "Is good url: " << s;
    return true;
  }
  if (UPP2Utilities::IsValidAddress(s)) {
    VLOG(1) << "Is good email: " << s;
    return true;
  }
  return false;
}

bool UniversalPreprocessor2::IsTwitterLink(absl::string_view text) const {
  return !text.empty() && (text.front() == '@' || text.front() == '#') &&
         RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *hashtag_);
}

bool UniversalPreprocessor2::EndsWithTrailingSymbol(absl::string_view text) {
  // back() needs a non-empty text, hence the test before it; an empty text ends in no symbol.
  return !text.empty() && kSymbolsTrailingURL.find(text.back()) != absl::string_view::npos;
}

}  // namespace universal_preprocessor
}  // namespace nlp

#include "nlp/preproc/upp2/universal_preprocessor2.h"

#include <algorithm>
#include <iterator>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "i18n/utf8/encodingutils.h"
#include "i18n/utf8/letter.h"
#include "nlp/preproc/internal/malayalam_normalization.h"
#include "util/utf8/internal/unicodeprops.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/normalize_utf8.h"

namespace nlp {
namespace universal_preprocessor {
namespace {

using i18n::languages::Language;

// ---- The normalisation map ---------------------------------------------------

struct NormalizationPair {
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
static_assert(NormalizationMapSize() == 375);

constexpr int32_t kReplacementCharacter = 0xFFFD;
constexpr int32_t kEthiopicWordspace = 0x1361;
constexpr int32_t kArmenianComma = 0x055D;

bool IsHalfWidthKatakana(int32_t c) { return c >= 0xFF65 && c <= 0xFF9F; }
bool IsHalfWidthSoundMark(int32_t c) { return c == 0xFF9E || c == 0xFF9F; }
bool IsArmenian(int32_t c) { return c >= 0x0530 && c <= 0x058F; }

// White space, invisible separators and characters not fit for interchange.
bool BecomesSpace(int32_t c) {
  return (c >= 0x2000 && c <= 0x200B) || UnicodeProps::IsWhitespace(c) || c == 0x200E ||
         c == 0x200F || c == 0x205F || c == 0xFEFF || !UniLib::IsInterchangeValid(c);
}

void AppendCodePoint(int32_t c, std::string* out) {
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

UniversalPreprocessor2::UniversalPreprocessor2() { FillNormalizationMap(); }

void UniversalPreprocessor2::FillNormalizationMap() {
  normalization_map_.reserve(NormalizationMapSize());
  for (const NormalizationPair& pair : kNormalizationPairs) {
    normalization_map_[pair.from] = pair.to;
  }
  for (const NormalizationRun& run : kNormalizationRuns) {
    for (int32_t c = run.first; c <= run.last; ++c) normalization_map_[c] = run.to + c - run.first;
  }
}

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
    if (c == kReplacementCharacter && length != 3) length = 1;
    code_points.push_back(c);
    lengths.push_back(length);
    at += length;
  }

  // An empty text still has the entry for its end.
  std::vector<int32_t> offsets(std::max<size_t>(4 * text.size(), 1), -1);
  std::string normalized;
  normalized.reserve(text.size());
  int32_t in = 0;
  const size_t count = code_points.size();
  for (size_t k = 0; k < count; ++k) {
    const int32_t c = code_points[k];
    offsets[normalized.size()] = in;
    int32_t out = c;
    if (IsHalfWidthKatakana(c)) {
      std::string half_width_text;
      AppendCodePoint(c, &half_width_text);
      const bool with_mark = k + 1 < count && IsHalfWidthSoundMark(code_points[k + 1]);
      if (with_mark) AppendCodePoint(code_points[k + 1], &half_width_text);
      CHECK(half_width_text.size() == 3 || half_width_text.size() == 6)
          << "half_width_text.size() == 3 || half_width_text.size() == 6";
      std::string full_width;
      UTF8HalfWidthKatakanaToFullWidth(half_width_text, &full_width);
      in += lengths[k];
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
  offsets[normalized.size()] = in;
  VLOG(1) << "Normalized text: " << normalized;
  return {std::move(normalized), std::move(offsets)};
}

std::list<Token> UniversalPreprocessor2::UnNormalizeCharacters(
    absl::string_view input, const std::vector<int32_t>& offsets, int32_t base,
    const std::list<Token>& tokens) const {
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
    token.text = std::string(input.substr(b, e - b));
    token.begin = b + base;
    token.end = e + base;
  }
  return result;
}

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
  const auto next = tokens->erase(it);
  return after ? next : first;
}

void UniversalPreprocessor2::Normalize(std::string* text) {
  Normalize(i18n::languages::UNKNOWN_LANGUAGE, text, nullptr, false);
}

void UniversalPreprocessor2::Normalize(Language language, std::string* text,
                                       OffsetMap* offset_map, bool malayalam) {
  if (language == i18n::languages::BURMESE) {
    LOG(ERROR) << "Normalize not implemented for BURMESE on mobile";
    return;
  }
  if (language == i18n::languages::HAWAIIAN) {
    LOG(ERROR) << "Normalize not implemented for HAWAIIAN on mobile";
    return;
  }
  UniLib::CoerceToStructurallyValid(text, ' ');
  std::string normalized;
  NormalizeUTF8::NormalizeForDisplay(*text, /*is_plain_text=*/true, &normalized, offset_map);
  if (language == i18n::languages::MALAYALAM || malayalam) {
    const absl::Status chillus = NormalizeMalayalamChilluEncoding(&normalized, offset_map);
    if (!chillus.ok()) LOG(ERROR) << "Malayalam chillus left as they were: " << chillus;
  }
  *text = std::move(normalized);
}

}  // namespace universal_preprocessor
}  // namespace nlp

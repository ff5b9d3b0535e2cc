/*
 * Walks, cuts, converts and classifies UTF-8 text in two ways. Stepping, splitting and
 * view-returning functions work on the original bytes through CharLength, which trusts the lead
 * byte but stops at the end of the text. Functions that need code points go through ValidText,
 * which makes a repaired copy, so on ill-formed input their counts can differ from those of the
 * stepping functions. The ASCII class tests look at single bytes, mostly through AllBytes.
 * IntersectRange, at the end, is independent of the text helpers and works on half-open lattice
 * ranges.
 */
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"

#include <algorithm>
#include <cstdint>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_replace.h"
#include "util/utf8/unicode/lead_byte.h"
#include "util/utf8/unicode/rune.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unicodetext.h"
#include "util/utf8/unicode/unilib.h"

namespace i18n_input::engine::string_utils {
namespace {

// The length of the character at `p`, cut at `end`.
size_t CharLength(const char* p, const char* end) {
  // For "a\xE2\x82" the byte E2 announces three bytes but only two are left, so the step is 2 and
  // lands exactly on `end`. Callers must pass p < end, since *p is read.
  return std::min<size_t>(UniLib::LeadByteLength(*p), static_cast<size_t>(end - p));
}

// The text as code points, repaired where invalid.
UnicodeText ValidText(absl::string_view text) {
  UnicodeText t;
  t.CopyUTF8(text.data(), static_cast<int>(text.size()));
  return t;
}

// One element per character, appended.
template <typename Piece>
int AppendChars(absl::string_view text, std::vector<Piece>* out) {
  int n = 0;
  for (const char *p = text.data(), *end = p + text.size(); p < end; ++n) {
    const size_t len = CharLength(p, end);
    // Builds either a std::string, which copies the bytes, or a string_view, which points into
    // `text` and is valid only as long as those bytes are.
    out->emplace_back(p, len);
    p += len;
  }
  return n;
}

// True for empty text, so callers that want empty text rejected must test for it themselves. The
// lambda lets `pred` be an absl function taking unsigned char as well as one taking char.
template <typename Pred>
bool AllBytes(absl::string_view text, Pred pred) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return pred(c); });
}

}  // namespace

// `p` must point at a readable byte; the step is the announced length, with no limit applied.
const char* AdvanceOneUTF8Character(const char* p) { return p + UniLib::LeadByteLength(*p); }

const char* AdvanceUTF8Characters(const char* p, int n) {
  // Only the byte at the start of each step is compared with zero, so the text must be
  // zero-terminated and made of whole characters.
  for (int i = 0; i < n && *p != '\0'; ++i) p = AdvanceOneUTF8Character(p);
  return p;
}

const char* SafeAdvanceUTF8Characters(const char* p, int n, const char* end) {
  for (int i = 0; i < n && p < end; ++i) p += CharLength(p, end);
  return p;
}

int SplitToUTF8Chars(absl::string_view text, std::vector<std::string>* out) {
  return AppendChars(text, out);
}

int SplitToUTF8Chars(absl::string_view text, std::vector<absl::string_view>* out) {
  return AppendChars(text, out);
}

int UTF8StrLen(absl::string_view text) {
  int n = 0;
  for (const char *p = text.data(), *end = p + text.size(); p < end; p += CharLength(p, end)) ++n;
  return n;
}

int UTF8StrLenIgnoreVS(absl::string_view text) {
  int n = 0;
  for (char32_t c : ValidText(text)) {
    const bool selector = (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
                          (c >= 0x180B && c <= 0x180F);
    if (!selector) ++n;
  }
  return n;
}

int SplitToUnicodePoints(absl::string_view text, std::vector<int>* out) {
  out->clear();
  for (char32_t c : ValidText(text)) out->push_back(static_cast<int>(c));
  return static_cast<int>(out->size());
}

bool GetUTF8Substring(absl::string_view text, int begin, int end, std::string* out) {
  // Checking the range before anything is appended leaves `out` as it was on failure. The count
  // uses the repaired copy, but the bytes appended below come from the original text.
  if (begin < 0 || begin >= end || ValidText(text).size() < end) return false;
  const char* limit = text.data() + text.size();
  const char* from = SafeAdvanceUTF8Characters(text.data(), begin, limit);
  // Continues from `from` rather than from the start: for [1, 3) of "añb" the first walk stops at
  // byte 1 and this one takes two characters, to byte 4.
  const char* to = SafeAdvanceUTF8Characters(from, end - begin, limit);
  out->append(from, static_cast<size_t>(to - from));
  return true;
}

std::string GetUTF8Substring(absl::string_view text, int begin, int end) {
  std::string out;
  if (!GetUTF8Substring(text, begin, end, &out)) out.clear();
  return out;
}

absl::string_view UTF8Substring(absl::string_view text, int begin, int count) {
  // This view has a null data() and does not point into `text`, unlike an empty result from a
  // `begin` past the end.
  if (count == 0) return absl::string_view();
  const char* end = text.data() + text.size();
  // A negative `begin` counts as 0 and does not shorten `count`: (-3, 2) on "añb" gives "añ".
  const char* from = begin > 0 ? SafeAdvanceUTF8Characters(text.data(), begin, end) : text.data();
  const char* to = count < 0 ? end : SafeAdvanceUTF8Characters(from, count, end);
  return absl::string_view(from, static_cast<size_t>(to - from));
}

// A negative `n` returns the whole text, as a negative count does in UTF8Substring.
absl::string_view UTF8Prefix(absl::string_view text, int n) { return UTF8Substring(text, 0, n); }

absl::string_view UTF8Suffix(absl::string_view text, int begin) {
  return UTF8Substring(text, begin, -1);
}

std::string GetFirstUTF8Char(absl::string_view text) {
  const UnicodeText t = ValidText(text);
  return t.size() == 0 ? std::string() : Char32ToUtf8String(*t.begin());
}

std::string GetLastUTF8Char(absl::string_view text) {
  const UnicodeText t = ValidText(text);
  return t.size() == 0 ? std::string() : Char32ToUtf8String(*t.rbegin());
}

std::string ReverseUTF8String(absl::string_view text) {
  const UnicodeText t = ValidText(text);
  std::string out;
  out.reserve(static_cast<size_t>(t.utf8_length()));
  for (auto it = t.end(); it != t.begin();) {
    // Steps back before reading because end() is past the last character. Each character's bytes
    // are appended in their own order, so "añb" becomes "bña"; a combining mark, being its own
    // code point, ends up before its base.
    --it;
    out.append(it.utf8_data(), static_cast<size_t>(it.utf8_length()));
  }
  return out;
}

std::string Char32ToUtf8String(char32_t c) {
  if (!UniLib::IsInterchangeValid(static_cast<int>(c))) {
    LOG(WARNING) << "Not an interchange-valid Unicode code point: "
                 << absl::StrFormat("U+%04X", static_cast<uint32_t>(c));
    return std::string();
  }
  UnicodeText t;
  t.push_back(c);
  return std::string(t.utf8_data(), static_cast<size_t>(t.utf8_length()));
}

char32_t Utf8StringToChar32(absl::string_view text) {
  const UnicodeText t = ValidText(text);
  return t.size() == 0 ? 0 : *t.begin();
}

char32_t DecodeUTF8Char(absl::string_view text, size_t* pos) {
  // `*pos` must not exceed the size, or this unsigned subtraction wraps around.
  const size_t left = text.size() - *pos;
  Rune r;
  // A result of 0 means the bytes end inside a character. The position then moves over all that is
  // left, so a loop running until the end of the text still finishes.
  const int n = charntorune(&r, text.data() + *pos, static_cast<int>(left));
  *pos += n == 0 ? left : static_cast<size_t>(n);
  return static_cast<char32_t>(r);
}

void AppendUTF8Char(char32_t c, std::string* out) {
  char buf[UTFmax];
  const Rune r = static_cast<Rune>(c);
  // runetochar returns the number of bytes written and adds no terminator, so the length has to be
  // passed to append.
  out->append(buf, static_cast<size_t>(runetochar(buf, &r)));
}

std::string UnicodeStringToUtf8String(absl::string_view text) {
  std::string hex(text);
  for (const char* prefix : {"U+", "u+"}) {
    // Removes the first occurrence of each prefix wherever it stands: "U+00E9" leaves "00E9",
    // which parses to 0xE9. Anything that then fails to parse as hex gives an empty string.
    const size_t at = hex.find(prefix);
    if (at != std::string::npos) hex.erase(at, 2);
  }
  uint32_t c = 0;
  if (!absl::SimpleHexAtoi(hex, &c)) return std::string();
  return Char32ToUtf8String(static_cast<char32_t>(c));
}

void StripWordSeparatorTags(absl::string_view removed_tag, absl::string_view separator_tag,
                            std::string* text) {
  if (!removed_tag.empty()) absl::StrReplaceAll({{removed_tag, ""}}, text);
  if (!separator_tag.empty()) absl::StrReplaceAll({{separator_tag, " "}}, text);
  // Trimming comes last so that separators at either end, by now spaces, go too: "  a<s>b|c "
  // becomes "  ab|c ", then "  ab c ", then "ab c".
  absl::StripAsciiWhitespace(text);
}

bool IsAllAsciiChar(absl::string_view text) {
  // Where char is signed, a byte such as 0xC3 is negative and would pass the comparison without
  // the cast.
  return AllBytes(text, [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

bool IsAllPunct(absl::string_view text) { return AllBytes(text, absl::ascii_ispunct); }

bool IsAllDigit(absl::string_view text) { return AllBytes(text, absl::ascii_isdigit); }

bool HasDigit(absl::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return absl::ascii_isdigit(c); });
}

bool IsAllAlpha(absl::string_view text) { return AllBytes(text, absl::ascii_isalpha); }

bool IsAllAlphaNum(absl::string_view text) { return AllBytes(text, absl::ascii_isalnum); }

bool ContainsAlphaNum(absl::string_view text) {
  // Rejects the whole text even if it holds a digit, as in "1\xC3". In valid UTF-8 an ASCII
  // character is a single byte, so the first byte of each piece decides below.
  if (!UniLib::IsStructurallyValid(text)) return false;
  std::vector<absl::string_view> chars;
  SplitToUTF8Chars(text, &chars);
  return std::any_of(chars.begin(), chars.end(),
                     [](absl::string_view c) { return absl::ascii_isalnum(c[0]); });
}

bool ContainsOnlyAlphaNumOrSpace(absl::string_view text) {
  // AllBytes accepts empty text, so it is excluded here.
  return !text.empty() &&
         AllBytes(text, [](char c) { return absl::ascii_isalnum(c) || absl::ascii_isspace(c); });
}

bool ContainNonBmpUnicodes(absl::string_view text) {
  for (char32_t c : ValidText(text)) {
    if (c > 0xFFFF) return true;
  }
  return false;
}

bool HasChineseChar(absl::string_view text) {
  std::vector<absl::string_view> chars;
  SplitToUTF8Chars(text, &chars);
  return std::any_of(chars.begin(), chars.end(),
                     [](absl::string_view c) { return UnicodeProps::IsUTF8ChineseLetter(c); });
}

bool ContainRepeatedUtf8Characters(absl::string_view text, int n) {
  // Empty text has no run at all, while any other text has a run of at least 1, which settles n <=
  // 1 without splitting.
  if (text.empty()) return n <= 0;
  if (n <= 1) return true;
  std::vector<absl::string_view> chars;
  SplitToUTF8Chars(text, &chars);
  int run = 1;
  for (size_t i = 1; i < chars.size(); ++i) {
    // `run` is the length of the equal run ending at character i. For "aab" it goes 1, 2, 1, so n
    // = 2 succeeds at the second character and n = 3 fails.
    run = chars[i] == chars[i - 1] ? run + 1 : 1;
    if (run >= n) return true;
  }
  return false;
}

}  // namespace i18n_input::engine::string_utils

namespace i18n_input::engine::lib::lattice {

bool IntersectRange(const Range& a, const Range& b, Range* out) {
  const int32_t begin = std::max(a.begin, b.begin);
  const int32_t end = std::min(a.end, b.end);
  // Ranges that merely touch do not overlap: [2, 4) and [4, 9) give begin = end = 4.
  if (begin >= end) return false;
  if (out != nullptr) *out = Range(begin, end);
  return true;
}

}  // namespace i18n_input::engine::lib::lattice

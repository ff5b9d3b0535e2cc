/*
 * Decides which characters belong to words, and converts or compares text by case and by character
 * width. Letter tests rest on a fixed table for ASCII and on UnicodeProps for code points above
 * 127. The tests on bytes decode first and report a length, so a caller can step through text that
 * holds ill-formed bytes. Case conversion is handed to UniLib or util_utf8_deprecated, with one
 * shared helper for single characters. Half-width katakana to full width is worked out here, from
 * a table and a look ahead for a voicing mark. Apart from log rate limits, nothing is kept between
 * calls.
 */
#include "i18n/utf8/letter.h"

#include <algorithm>
#include <cstring>

#include "absl/log/log.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_format.h"
#include "i18n/utf8/encodingutils.h"
#include "strings/encoding/log_excerpt.h"
#include "util/hash/fingerprint.h"
#include "util/utf8/unicode/deprecated_utf8.h"
#include "util/utf8/unicode/rune.h"
#include "util/utf8/unicode/text_pieces.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unilib.h"

using util_utf8_deprecated::ja_normalize;

const bool ASCII_Letters[128] = {
    // 0x00..0x2F: only '+'.
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
    // 0x30..0x3F: the digits.
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0,
    // 0x40..0x5F: A-Z and '_'.
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1,
    // 0x60..0x7F: a-z.
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};

namespace {

// The range test comes before the lookup, so a negative value or one above 127 gives false and
// does not index the table.
bool AsciiLetter(int c) { return c >= 0 && c < 128 && ASCII_Letters[c]; }

// The first character of a text of `len` bytes, or false when the text is
// empty or starts with an ill-formed or cut-off character.
bool FirstRune(const char* s, int len, Rune* r) {
  if (len <= 0) return false;
  const int n = charntorune(r, s, len);
  // A real U+FFFD in the text decodes to Runeerror with length 3 and is accepted. A decoding error
  // also gives Runeerror but with a shorter length, and a cut-off character gives 0.
  return n > 0 && (*r != Runeerror || n == 3);
}

// Converts one character with UniLib, or writes a space for a bad one.
void UTF8CharConvertCase(const char* src, char* out, int src_len,
                         int out_size, int* consumed, int* written,
                         bool upper) {
  *consumed = 0;
  *written = 0;
  // With nothing to read or no room to write, both counts stay 0, which UTF8UpperFirstChar takes
  // as a sign to leave its string alone.
  if (src_len < 1 || out_size < 1) return;
  const int n = UniLib::LeadByteLength(*src);
  // The length is compared first so that the validity check does not look past `src_len`.
  if (src_len >= n && UniLib::IsStructurallyValid(src, n)) {
    if (upper) {
      UniLib::ToUpper(src, n, out, out_size, consumed, written);
    } else {
      UniLib::ToLowerHack(src, n, ja_normalize, out, out_size, consumed,
                          written, nullptr);
    }
    return;
  }
  // A bounded excerpt of the input, at most once a minute.
  static TOLVAx_strings::LogRateLimit limit;
  // The limiter is static, so upper-casing and lower-casing calls share one allowance. Suppressing
  // the message does not change the result.
  if (limit.Due()) {
    LOG(ERROR) << "Invalid UTF-8: "
               << TOLVAx_strings::LogExcerpt(absl::string_view(src, src_len));
  }
  // One byte is consumed whatever the lead byte announced, so a caller in a loop moves on and
  // tries again at the next byte.
  out[0] = ' ';
  *consumed = 1;
  *written = 1;
}

// Full-width forms of U+FF61..U+FF9F; the voicing marks become the spacing
// marks U+309B and U+309C.
const uint16_t kHalfToFull[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3,  // FF61
    0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC,  // FF69
    0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF,  // FF71
    0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF,  // FF79
    0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD,  // FF81
    0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF,  // FF89
    0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA,  // FF91
    0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};         // FF99

// The half-width code point of the three bytes at `p`, or 0.
int HalfWidthUnit(const unsigned char* p) {
  if (p[0] != 0xEF) return 0;
  // The two lead pairs split the range: EF BD A1..BF is U+FF61..U+FF7F and EF BE 80..9F is
  // U+FF80..U+FF9F. For EF BD B6 the sum is 0xFF61 + 0x15 = 0xFF76. The caller must make sure that
  // three bytes are there.
  if (p[1] == 0xBD && p[2] >= 0xA1 && p[2] <= 0xBF) return 0xFF61 + p[2] - 0xA1;
  if (p[1] == 0xBE && p[2] >= 0x80 && p[2] <= 0x9F) return 0xFF80 + p[2] - 0x80;
  return 0;
}

// Half-width letters that can take the voiced mark. Except for U+FF73, the full-width voiced
// letter is the code point right after the plain one, and the composing code relies on that.
bool Voiceable(int cp) {
  return cp == 0xFF73 || (cp >= 0xFF76 && cp <= 0xFF84) ||
         (cp >= 0xFF8A && cp <= 0xFF8E);
}

// In this range the full-width forms come in threes, plain, voiced and semi-voiced: 0x30CF,
// 0x30D0, 0x30D1.
bool SemiVoiceable(int cp) { return cp >= 0xFF8A && cp <= 0xFF8E; }

void AppendRune(int cp, std::string* out) {
  char buf[UTFmax];
  const Rune r = cp;
  // runetochar adds no terminating NUL, so its returned length bounds the append.
  out->append(buf, runetochar(buf, &r));
}

}  // namespace

// ------------------------------------------------------------ letters

bool IsOstrandLetter(int c) {
  // Negative values take this branch too and come out false.
  if (c <= 127) return AsciiLetter(c);
  return UnicodeProps::IsLetter(c);
}

// A CJK letter passes on IsCJKLetter alone; other characters need the ASCII table or IsLetter.
bool IsOstrandLetter(int c, bool* is_cjk) {
  *is_cjk = UnicodeProps::IsCJKLetter(c);
  return *is_cjk || IsOstrandNonCJKCharacter(c);
}

bool IsOstrandCJKCharacter(int c) { return UnicodeProps::IsCJKLetter(c); }

bool IsOstrandNonCJKCharacter(int c) {
  if (c <= 127) return AsciiLetter(c);
  return !UnicodeProps::IsCJKLetter(c) && UnicodeProps::IsLetter(c);
}

bool IsOstrandUTF8Letter(const char* p, const char* end, int* cp, int* len,
                         bool* is_cjk) {
  // Cleared before the first return, so the caller gets a defined value on the paths that fail as
  // well.
  if (is_cjk != nullptr) *is_cjk = false;
  // The length is 0 here, so a loop that steps by `*len` has to test for the end itself, as
  // LeadingOstrandUTF8Term does.
  if (p >= end) {
    *cp = Runeerror;
    *len = 0;
    return false;
  }
  // Without the unsigned cast, a byte from 0x80 up could be negative, pass the ASCII test and
  // index before the table.
  const unsigned char lead = static_cast<unsigned char>(*p);
  if (lead < 0x80) {
    *cp = lead;
    *len = 1;
    return ASCII_Letters[lead];
  }
  Rune r;
  // Capping the count at UTFmax keeps the cast to int in range for long texts, while `end` still
  // bounds the read near the end.
  const int n = charntorune(
      &r, p, static_cast<int>(std::min<ptrdiff_t>(end - p, UTFmax)));
  // As in FirstRune, length 3 tells an encoded U+FFFD from a decoding error.
  if (n > 0 && (r != Runeerror || n == 3)) {
    *cp = r;
    *len = n;
    // The CJK property is consulted only when the caller asks for it; with a null `is_cjk` the
    // answer rests on IsLetter alone.
    if (is_cjk != nullptr && UnicodeProps::IsCJKLetter(r)) {
      *is_cjk = true;
      return true;
    }
    return UnicodeProps::IsLetter(r);
  }
  *cp = Runeerror;
  // An ill-formed start takes at least one byte, so callers make progress, and then its
  // continuation bytes. E3 81 41 gives length 2, which leaves the 'A' to be tested on its own.
  int length = 1;
  if (end - p > 1) {
    while (p + length < end && UniLib::IsTrailByte(p[length])) ++length;
  }
  *len = length;
  return false;
}

bool IsOstrandUTF8Letter(const char* p, const char* end, int* cp, int* len) {
  return IsOstrandUTF8Letter(p, end, cp, len, nullptr);
}

bool IsOstrandUTF8Letter(const char* p, const char* end, int* len) {
  int cp;
  return IsOstrandUTF8Letter(p, end, &cp, len, nullptr);
}

bool IsOstrandUTF8Letter(const char* p, const char* end, bool* is_cjk,
                         int* len) {
  int cp;
  return IsOstrandUTF8Letter(p, end, &cp, len, is_cjk);
}

// The text ends at the first NUL, and an empty string gives false through the end test of the full
// form.
bool IsOstrandUTF8Letter(const char* s) {
  int len;
  return IsOstrandUTF8Letter(s, s + strlen(s), &len);
}

bool IsOstrandUTF8Letter(const char* s, bool* is_cjk) {
  int len;
  return IsOstrandUTF8Letter(s, s + strlen(s), is_cjk, &len);
}

bool IsOstrandUTF8LetterKnownLength(const char* p, const char* end) {
  Rune r;
  // chartorune takes no length and trusts the lead byte, so a character cut off at the end of a
  // buffer must not be passed here.
  chartorune(&r, p);
  return IsOstrandLetter(r);
}

bool IsOstrandUTF8LetterKnownLength(const char* p, const char* end,
                                    bool* is_cjk) {
  Rune r;
  chartorune(&r, p);
  return IsOstrandLetter(r, is_cjk);
}

// Skips characters that are not letters, then extends over the run that follows. For "  hi,x" the
// run starts at 2 and ends at 4, so the term is "hi" and the result 4. `*term` points into `text`
// and is valid as long as those bytes are.
size_t LeadingOstrandUTF8Term(absl::string_view text,
                              absl::string_view* term) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  int len = 0;
  while (p < end && !IsOstrandUTF8Letter(p, end, &len)) p += len;
  // A found term holds at least one byte, so its end offset is above 0 and cannot be confused with
  // this result.
  if (p >= end) return 0;
  const char* const start = p;
  while (p < end && IsOstrandUTF8Letter(p, end, &len)) p += len;
  *term = absl::string_view(start, p - start);
  return p - begin;
}

// ------------------------------------------------------------ case of text

std::string UTF8ToUpper(const char* src, int len) {
  return UniLib::ToUpper(src, len);
}

void UTF8ToUpper(const char* src, int len, std::string* out) {
  *out = UniLib::ToUpper(src, len);
}

std::string UTF8UpperString(absl::string_view src) {
  return UniLib::ToUpper(src);
}

// The converted copy is complete before it replaces `*s`, so reading and writing the same string
// does not clash.
void UTF8UpperString(std::string* s) { *s = UniLib::ToUpper(*s); }

std::string UTF8ToLower(const char* src, int len) {
  // The null argument means that no offset map is filled; a caller that must trace output
  // positions back to the source can call the deprecated function directly with one.
  return util_utf8_deprecated::UTF8ToLower(src, len, nullptr);
}

void UTF8ToLower(const char* src, int len, std::string* out) {
  util_utf8_deprecated::UTF8ToLower(src, len, out, nullptr);
}

std::string UTF8LowerString(absl::string_view src) {
  return util_utf8_deprecated::UTF8LowerString(src, nullptr);
}

void UTF8LowerString(std::string* s) {
  util_utf8_deprecated::UTF8LowerString(s, nullptr);
}

void UTF8ToLower(const char* src, int len, char* out, int out_size,
                 int* out_len) {
  util_utf8_deprecated::UTF8ToLower(src, len, out, out_size, out_len);
}

// ------------------------------------------------------- single characters

void UTF8CharToUpper(const char* src, char* out, int src_len, int out_size,
                     int* consumed, int* written) {
  UTF8CharConvertCase(src, out, src_len, out_size, consumed, written, true);
}

void UTF8CharToLower(const char* src, char* out, int src_len, int out_size,
                     int* consumed, int* written) {
  UTF8CharConvertCase(src, out, src_len, out_size, consumed, written, false);
}

void UTF8CharToLower(const char* src, char* out, int src_len, int* consumed,
                     int* written) {
  // The output size is taken to be 4, so `out` must have room for four bytes even when the
  // character is ASCII.
  UTF8CharConvertCase(src, out, src_len, 4, consumed, written, false);
}

void UTF8CharToLower(const unsigned char* src, unsigned char* out,
                     int src_len, int out_size, int* consumed, int* written) {
  UTF8CharConvertCase(reinterpret_cast<const char*>(src),
                      reinterpret_cast<char*>(out), src_len, out_size,
                      consumed, written, false);
}

void UTF8CharToLower(const unsigned char* src, unsigned char* out,
                     int src_len, int* consumed, int* written) {
  // Has the same requirement of four writable bytes in `out`.
  UTF8CharToLower(src, out, src_len, 4, consumed, written);
}

void UTF8UpperFirstChar(std::string* s) {
  if (s->empty()) return;
  char buf[4];
  int consumed = 0;
  int written = 0;
  // Only the first character is read.
  UTF8CharToUpper(s->data(), buf,
                  static_cast<int>(std::min<size_t>(s->size(), UTFmax)),
                  sizeof(buf), &consumed, &written);
  // Zero means nothing was converted, and replacing would then change nothing useful, so the
  // string stays as it was.
  if (consumed == 0) return;
  // The two lengths may differ, since a character can change its byte length with its case;
  // replace shifts the rest of the string to fit.
  s->replace(0, consumed, buf, written);
}

bool UTF8IsFirstCharUpper(const char* s) {
  return UTF8IsFirstCharUpper(s, static_cast<int>(strlen(s)));
}

bool UTF8IsFirstCharUpper(const char* s, int len) {
  Rune r;
  return FirstRune(s, len, &r) && UnicodeProps::IsUpper(r);
}

bool UTF8IsFirstCharLower(const char* s) {
  return UTF8IsFirstCharLower(s, static_cast<int>(strlen(s)));
}

bool UTF8IsFirstCharLower(const char* s, int len) {
  Rune r;
  if (!FirstRune(s, len, &r)) return false;
  // The clamp to `len` keeps the view inside the input, because the lead byte length is read from
  // the byte alone.
  const int n = std::min(UniLib::LeadByteLength(*s), len);
  return UnicodeProps::IsUTF8Lower(absl::string_view(s, n));
}

bool UTF8IsFirstCharTitlecase(const char* s) {
  return UTF8IsFirstCharTitlecase(s, static_cast<int>(strlen(s)));
}

bool UTF8IsFirstCharTitlecase(const char* s, int len) {
  Rune r;
  return FirstRune(s, len, &r) && UnicodeProps::IsTitle(r);
}

// Looks at the first byte and does not check that the others are present. A lone F0 gives 4, so
// callers must compare the result with the bytes they have.
int UTF8FirstLetterNumBytes(const char* s, int len) {
  if (len == 0) return 0;
  return UniLib::LeadByteLength(*s);
}

int UTF8FirstLetterNumBytes(const char* s) {
  if (s[0] == '\0') return 0;
  return UniLib::LeadByteLength(*s);
}

// Walks back over continuation bytes to a possible lead byte, then requires its length to reach
// exactly to `len`. For 61 C3 A9 it stops at 1, where 2 == 3 - 1, and returns 1. For 61 C3 the
// lead wants two bytes but has one, so the result is -1.
int PreviousUTF8CharInBuffer(const char* buf, int len) {
  int i = len - 1;
  while (i >= 0 && UniLib::IsTrailByte(buf[i])) --i;
  if (i < 0) return -1;
  return UniLib::LeadByteLength(buf[i]) == len - i ? i : -1;
}

// -------------------------------------------------- words, comparison, width

int GetCapitalizationFromUTF8String(const char* text, int len) {
  // Declared outside the branch because `text` may point into it for the rest of the function.
  std::string repaired;
  if (!UniLib::IsStructurallyValid(text, len)) {
    LOG_EVERY_N_SEC(ERROR, 60)
        << "GetCapitalizationFromUTF8String: ill-formed UTF-8 encountered";
    // A space has no case, so a bad byte does not affect the class. `len` is used on unchanged,
    // which relies on the repair keeping the byte count.
    repaired = UniLib::CoerceToStructurallyValid(text, len, ' ');
    text = repaired.data();
  }
  int pos = 0;
  // The next character as a view, or an empty view at the end.
  auto next = [&]() {
    if (pos >= len) return absl::string_view();
    const int n = std::min(UniLib::LeadByteLength(text[pos]), len - pos);
    const absl::string_view ch(text + pos, n);
    pos += n;
    return ch;
  };
  // Title case counts as upper for the first two cased characters, so U+01C5 followed by "ab" is
  // class 2.
  auto upper_or_title = [](absl::string_view ch) {
    return UnicodeProps::IsUTF8Upper(ch) || UnicodeProps::IsUTF8Title(ch);
  };
  auto cased = [&](absl::string_view ch) {
    return UnicodeProps::IsUTF8Lower(ch) || upper_or_title(ch);
  };
  absl::string_view ch;
  do {
    ch = next();
  } while (!ch.empty() && !cased(ch));
  if (ch.empty()) return 4;
  const bool first_lower = UnicodeProps::IsUTF8Lower(ch);
  do {
    ch = next();
  } while (!ch.empty() && !cased(ch));
  // With a single cased character, upper case means class 1 and not 2: "A" gives 1.
  if (ch.empty()) return first_lower ? 0 : 1;
  const bool second_upper = upper_or_title(ch);
  if (second_upper && first_lower) return 3;
  // The second cased character sets the pattern for the rest. After an upper one, a lower one
  // makes the word mixed, as in "ABc"; after a lower one, an upper one does. Title case matches
  // neither test here.
  for (ch = next(); !ch.empty(); ch = next()) {
    if (!second_upper && UnicodeProps::IsUTF8Upper(ch)) return 3;
    if (second_upper && UnicodeProps::IsUTF8Lower(ch)) return 3;
  }
  if (second_upper) return 1;
  return first_lower ? 0 : 2;
}

int UTF8CompareIgnoreCase(absl::string_view a, absl::string_view b) {
  size_t ia = 0;
  size_t ib = 0;
  // Steps one character; false when none or only part of one remains.
  auto step = [](absl::string_view s, size_t i, int* n) {
    if (i >= s.size()) return false;
    *n = UniLib::LeadByteLength(s[i]);
    // A character cut off at the end counts as the end of the text, so its bytes take no part in
    // the comparison.
    return static_cast<size_t>(*n) <= s.size() - i;
  };
  // The character's bytes, lower-cased unless already lower case.
  auto lower = [](const char* p, int n, char* buf) {
    if (UnicodeProps::IsUTF8Lower(absl::string_view(p, n))) {
      memcpy(buf, p, n);
      return n;
    }
    int consumed = 0;
    int filled = 0;
    // The 4 is the size of `la` and `lb` below, and the two must change together.
    UniLib::ToLower(p, n, buf, 4, &consumed, &filled, nullptr);
    return filled;
  };
  for (;;) {
    int na = 0;
    int nb = 0;
    const bool can_a = step(a, ia, &na);
    const bool can_b = step(b, ib, &nb);
    // When one text runs out first it sorts first, so "abc" comes before "abcd"; when both run out
    // together they are equal.
    if (!can_a) return can_b ? -1 : 0;
    if (!can_b) return 1;
    char la[4];
    char lb[4];
    const int wa = lower(a.data() + ia, na, la);
    const int wb = lower(b.data() + ib, nb, lb);
    // A shorter UTF-8 form means a smaller code point, so for well-formed text this agrees with
    // code point order, as does memcmp on equal lengths.
    if (wa != wb) return wa - wb;
    const int c = memcmp(la, lb, wa);
    if (c != 0) return c;
    // The steps use the source lengths, not `wa` and `wb`, because lower-casing can change a
    // character's byte length.
    ia += na;
    ib += nb;
  }
}

uint64_t UTF8FingerprintIgnoreCase(const char* text, size_t len) {
  // Texts match when their lower-cased bytes do. Fingerprints kept elsewhere depend on this
  // conversion, so changing it changes them.
  const std::string lower = UniLib::ToLower(absl::string_view(text, len));
  return FingerprintInterleavedImplementation(lower.data(), lower.size());
}

uint64_t UTF8FingerprintIgnoreCase(absl::string_view text) {
  return UTF8FingerprintIgnoreCase(text.data(), text.size());
}

// The width conversions work character by character: long texts go in
// pieces.
void UTF8FullWidthASCIIToHalfWidth(absl::string_view text, bool flag,
                                   std::string* out) {
  // Collected apart from `*out` and moved there at the end, so `text` may be a view of `*out`.
  std::string result;
  utf8_pieces::ForEach(text, [&](absl::string_view piece) {
    // `flag` is inverted because the library's argument switches the entities on, while a true
    // `flag` leaves them off.
    result += UniLib::FullwidthToHalfwidth(
        piece.data(), static_cast<int>(piece.size()), !flag);
  });
  *out = std::move(result);
}

void UTF8FullWidthAlphaNumToHalfWidth(std::string* s) {
  // Never longer than its input: each piece is written over what was read.
  char* const data = s->data();
  size_t out = 0;
  utf8_pieces::ForEach(*s, [&](absl::string_view piece) {
    const int len = static_cast<int>(piece.size());
    int consumed = 0;
    int filled = 0;
    // `out` does not pass the start of the piece being read, so the write stays within bytes
    // already read or being read. In "ＡＢ１！" three letters of 3 bytes shrink to 1 each and the
    // string goes from 12 bytes to 6.
    UniLib::FullwidthAlphanumToHalfwidth(data + (piece.data() - data), len,
                                         data + out, len, &consumed, &filled);
    out += filled;
  });
  s->resize(out);
}

void UTF8FullWidthKatakanaToHalfWidth(absl::string_view text,
                                      std::string* out) {
  std::string result;
  utf8_pieces::ForEach(text, [&result](absl::string_view piece) {
    result += UniLib::FullwidthKatakanaToHalfwidth(
        piece.data(), static_cast<int>(piece.size()));
  });
  *out = std::move(result);
}

void UTF8HalfWidthKatakanaToFullWidth(absl::string_view text,
                                      std::string* out) {
  // The output is cleared before the input is read, so unlike in the other width conversions
  // `text` must not view `*out`.
  out->clear();
  const unsigned char* const s =
      reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // Other bytes are copied one at a time, which carries multi-byte characters through unchanged.
    // An EF with fewer than two bytes after it is copied the same way, so HalfWidthUnit has its
    // three bytes.
    if (s[i] != 0xEF || i + 2 >= n) {
      out->push_back(static_cast<char>(s[i]));
      ++i;
      continue;
    }
    const int cp = HalfWidthUnit(s + i);
    if (cp == 0) {
      out->append(text.data() + i, 3);
      i += 3;
      continue;
    }
    // `cp` lies in 0xFF61..0xFF9F, giving an index of 0 to 62 for the 63 entries. U+FF76 has index
    // 21, which holds 0x30AB.
    int full = kHalfToFull[cp - 0xFF61];
    i += 3;
    // `i` is already past the letter, so this only peeks. A mark that does not combine is left for
    // the next round, which writes it as U+309B or U+309C.
    const int mark = i + 3 <= n ? HalfWidthUnit(s + i) : 0;
    if (mark == 0xFF9E && Voiceable(cp)) {
      // U+FF73 is the exception: its full form 0x30A6 is followed by 0x30A7, a small letter, and
      // its voiced form is at 0x30F4. Others add one, as 0x30AB to 0x30AC.
      full = cp == 0xFF73 ? 0x30F4 : full + 1;
      i += 3;
    } else if (mark == 0xFF9F && SemiVoiceable(cp)) {
      full += 2;
      i += 3;
    }
    AppendRune(full, out);
  }
}

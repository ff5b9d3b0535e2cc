/*
 * Converts between UTF-8, code points, Latin-1 and UCS-2, and counts, steps through, clips and
 * classifies UTF-8 text. Decoding rests on the rune functions, and each caller chooses how to
 * treat an ill-formed result: stop, go on by one byte or return false. Encoding always ends in
 * EncodeAsUTF8Char, which substitutes U+FFFD for an invalid code point, so encoders have no
 * failure result. The string_view forms of DecodeUTF8 and EncodeLatin1AsUTF8 pass long text on in
 * pieces to the overloads that take an int length. The character classes come from constant
 * tables, wrapped in properties on first use.
 */
#include "i18n/utf8/encodingutils.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "absl/log/check.h"
#include "absl/strings/str_cat.h"
#include "util/utf8/unicode/rune.h"
#include "util/utf8/unicode/text_pieces.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unicodeproperty.h"
#include "util/utf8/unicode/unilib.h"

namespace {

constexpr int kReplacement = 0xFFFD;

// A rune-decoder result that stands for an ill-formed or cut-off sequence
// (an encoded U+FFFD is three bytes long).

inline bool IsSurrogate(int c) { return c >= 0xD800 && c <= 0xDFFF; }

// The bytes one character may take from [begin, end): at most four.
inline int OneCharLength(const char* begin, const char* end) {
  if (end <= begin) return 0;
  return static_cast<int>(std::min<ptrdiff_t>(end - begin, UTFmax));
}

// The ASCII apostrophe U+0027 is not a quote here, but U+2019 is both a quote and an apostrophe.
const int kQuotes[] = {0x0022, 0x02BA, 0x030E, 0x2018, 0x2019, 0x201A, 0x201B,
                       0x201C, 0x201D, 0x201E, 0x201F, 0x2033, 0x2035, 0x275D,
                       0x275E, 0x301D, 0x301E, 0x301F, 0xFF02};
const int kHyphens[] = {0x002D, 0x2010, 0x2011, 0x2012, 0x2013, 0x2014};
const int kSoftHyphen[] = {0x00AD, 0x1806};
const int kApostrophe[] = {0x0027, 0x2019};
// Holds both soft hyphens as well as the zero-width non-joiner and joiner.
const int kIgnore[] = {0x00AD, 0x1806, 0x200C, 0x200D};

#define TOLVA_TABLE_PROPERTY(Name, table)                               \
  const UnicodeProperty& Name() {                                       \
    static const EnumeratedUnicodeProperty* const property =           \
        new EnumeratedUnicodeProperty(table, std::size(table));         \
    return *property;                                                   \
  }
// Each accessor builds its property on the first call and never frees it, so the returned
// reference stays valid.
TOLVA_TABLE_PROPERTY(QuoteProperty, kQuotes)
TOLVA_TABLE_PROPERTY(HyphenProperty, kHyphens)
TOLVA_TABLE_PROPERTY(SoftHyphenProperty, kSoftHyphen)
TOLVA_TABLE_PROPERTY(ApostropheProperty, kApostrophe)
TOLVA_TABLE_PROPERTY(IgnoreProperty, kIgnore)
#undef TOLVA_TABLE_PROPERTY

// Whether the `len` bytes are exactly one structurally valid character.
bool IsOneUTF8Char(const char* p, int len) {
  // The length announced by the lead byte has to equal len, so two ASCII letters fail although
  // they are valid UTF-8.
  return len >= 1 && len <= 4 && UniLib::LeadByteLength(p[0]) == len &&
         UniLib::IsStructurallyValid(p, len);
}

bool OneCharIn(const UnicodeProperty& property, const char* p, int len) {
  return IsOneUTF8Char(p, len) && property.HoldsFor(absl::string_view(p, len));
}

}  // namespace

// Indexed by the byte value minus 0x80, so 0x80 gives U+20AC. The five values without an
// assignment (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to themselves.
const uint16_t EncodingUtils::kMicrosoft1252ToUcs2[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ---------------------------------------------------- decoding, encoding

int EncodingUtils::DecodeUTF8Char(const char* p, int* cp) {
  // Bound the character by the bytes that can continue it, read one at a
  // time, then decode within that bound.
  const unsigned char lead = static_cast<unsigned char>(p[0]);
  const int announced = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The next byte is read only after the one before it proved to be a trail byte. A NUL is not
  // one, so a character cut off by the terminator never leads to a read beyond it: for E4 B8 00
  // the bound stays at 2.
  int bound = 1;
  while (bound < announced && UniLib::IsTrailByte(p[bound])) ++bound;
  Rune r;
  const int n = charntorune(&r, p, bound);
  *cp = r;
  // A cut-off character decodes to length 0; reporting 1 keeps a caller's loop moving.
  return n == 0 ? 1 : n;
}

int EncodingUtils::DecodeUTF8Char(const char* p, int len, int* cp) {
  Rune r;
  const int n = charntorune(&r, p, len);
  *cp = r;
  // Unlike the overload without a length, this one can return 0 when the character is cut off by
  // len.
  return n;
}

void EncodingUtils::DecodeUTF8(const char* text, int len,
                               std::vector<int>* out) {
  out->clear();
  if (len <= 0) return;
  // Each step consumes at least one byte and appends one value, so len is the upper limit.
  out->reserve(len);
  int i = 0;
  while (i < len) {
    Rune r;
    int n = charntorune(&r, text + i, len - i);
    out->push_back(r);
    // Only the first byte of a bad sequence is skipped, so a valid character right behind it is
    // still found.
    if (IsIllFormedRune(r, n)) n = 1;
    i += n;
  }
}

void EncodingUtils::DecodeUTF8(absl::string_view text, std::vector<int>* out) {
  if (text.size() <= utf8_pieces::MaxLength()) {
    DecodeUTF8(text.data(), static_cast<int>(text.size()), out);
    return;
  }
  out->clear();
  // The int overload clears its output, so each piece is decoded into this buffer and then
  // appended.
  std::vector<int> piece_cps;
  utf8_pieces::ForEach(text, [&](absl::string_view piece) {
    DecodeUTF8(piece.data(), static_cast<int>(piece.size()), &piece_cps);
    out->insert(out->end(), piece_cps.begin(), piece_cps.end());
  });
}

std::vector<int> EncodingUtils::DecodeUTF8(absl::string_view text) {
  std::vector<int> out;
  DecodeUTF8(text, &out);
  return out;
}

int EncodingUtils::EncodeAsUTF8Char(int cp, char* out) {
  // Surrogates are replaced as well: 0xD800 comes out as the three bytes EF BF BD. The caller's
  // buffer needs room for UTFmax bytes, and no NUL is added.
  if (cp < 0 || IsSurrogate(cp) || cp > 0x10FFFF) cp = kReplacement;
  const Rune r = cp;
  return runetochar(out, &r);
}

std::string EncodingUtils::EncodeAsUTF8(const int* cps, int n) {
  std::string out;
  // A negative n would otherwise turn into a huge size.
  out.reserve(std::max(n, 0));
  char buf[UTFmax];
  // Both arguments are evaluated before append runs, so buf is filled by the time it is read.
  for (int i = 0; i < n; ++i) out.append(buf, EncodeAsUTF8Char(cps[i], buf));
  return out;
}

std::string EncodingUtils::EncodeAsUTF8(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  char buf[UTFmax];
  for (char32_t c : cps) {
    // Values beyond the int range are invalid anyway.
    const int cp = c > 0x10FFFF ? -1 : static_cast<int>(c);
    out.append(buf, EncodeAsUTF8Char(cp, buf));
  }
  return out;
}

int EncodingUtils::Latin1CharToUTF8Char(char c, char* out) {
  // Without the cast to unsigned char, a byte such as 0xE9 could be negative. It becomes U+00E9
  // and is written as C3 A9.
  const int cp = UniLib::IsValidLatin1(&c, 1) ? static_cast<unsigned char>(c)
                                               : kReplacement;
  return EncodeAsUTF8Char(cp, out);
}

std::string EncodingUtils::EncodeLatin1AsUTF8(const char* text, int len) {
  std::string out;
  if (len <= 0) return out;
  out.reserve(len);
  char buf[UTFmax];
  for (int i = 0; i < len; ++i) {
    out.append(buf, Latin1CharToUTF8Char(text[i], buf));
  }
  return out;
}

std::string EncodingUtils::EncodeLatin1AsUTF8(absl::string_view text) {
  if (text.size() <= utf8_pieces::MaxLength()) {
    return EncodeLatin1AsUTF8(text.data(), static_cast<int>(text.size()));
  }
  std::string out;
  out.reserve(text.size());
  utf8_pieces::ForEach(text, [&out](absl::string_view piece) {
    out += EncodeLatin1AsUTF8(piece.data(), static_cast<int>(piece.size()));
  });
  return out;
}

int EncodingUtils::UCS2CharToUTF8Char(uint16_t c, char* out) {
  int cp = c;
  // Values from 0x80 to 0x9F are read as Windows-1252, so 0x80 is written as the euro sign, E2 82
  // AC. Surrogate halves are not joined into pairs; each one becomes U+FFFD.
  if (cp >= 0x80 && cp <= 0x9F) cp = kMicrosoft1252ToUcs2[cp - 0x80];
  return EncodeAsUTF8Char(cp, out);
}

int EncodingUtils::UTF8CharToUCS2Char(const char* p, int len, uint16_t* out) {
  Rune r;
  const int n = charntorune(&r, p, len);
  // UCS-2 has no form for code points above 0xFFFF. Zero is returned for them and for ill-formed
  // input, and the output stays untouched.
  if (IsIllFormedRune(r, n) || r > 0xFFFF) return 0;
  *out = static_cast<uint16_t>(r);
  return n;
}

bool EncodingUtils::UTF8ToLatin1(const char* p, int len, char* out) {
  Rune r;
  const int n = charntorune(&r, p, len);
  // The input must be exactly one character, so trailing bytes also make this fail.
  if (n != len || IsIllFormedRune(r, n) || r >= 0x100) return false;
  const char c = static_cast<char>(r);
  if (!UniLib::IsValidLatin1(&c, 1)) return false;
  *out = c;
  return true;
}

bool EncodingUtils::IsBeginWithUTF8Char(const char* begin, const char* end,
                                        int* len) {
  if (begin >= end) {
    *len = 0;
    return false;
  }
  Rune r;
  // The length is capped at UTFmax, so the distance to end fits an int however long the text is.
  const int n = charntorune(&r, begin, OneCharLength(begin, end));
  if (IsIllFormedRune(r, n)) {
    *len = 1;
    return false;
  }
  *len = n;
  return true;
}

bool EncodingUtils::GetUnicodeForUTF8Char(const char* begin, const char* end,
                                          int* len, int* cp) {
  *cp = 0;
  Rune r;
  const int n = charntorune(&r, begin, OneCharLength(begin, end));
  if (IsIllFormedRune(r, n)) {
    *len = 1;
    return false;
  }
  *len = n;
  *cp = r;
  return true;
}

// ----------------------------------------------- counting, stepping, cutting

size_t EncodingUtils::UTF8StrLen(absl::string_view text) {
  size_t n = 0;
  // Counts the bytes that start a character, without checking validity; a stray 0xFF counts as
  // one.
  for (char c : text) n += !UniLib::IsTrailByte(c);
  return n;
}

size_t EncodingUtils::UTF8StrLen(const absl::Cord& text) {
  size_t n = 0;
  // Adding up the chunks is right even when a character spans two of them, since only its first
  // byte is counted.
  for (absl::string_view chunk : text.Chunks()) n += UTF8StrLen(chunk);
  return n;
}

int EncodingUtils::UTF8StrLen(const char* text, int len) {
  int count = 0;
  int i = 0;
  // This overload validates as it goes: "a", 0xFF, "b" gives 1 here but 3 in the string_view
  // overload.
  while (i < len && text[i] != '\0') {
    Rune r;
    const int n = charntorune(&r, text + i, len - i);
    if (IsIllFormedRune(r, n)) break;
    ++count;
    i += n;
  }
  return count;
}

const char* EncodingUtils::AdvanceOneUTF8Character(const char* p) {
  // Relies on the lead byte alone, so the whole character must be present after p.
  return p + UniLib::LeadByteLength(*p);
}

const char* EncodingUtils::AdvanceUTF8Characters(const char* p, int n) {
  // Needs NUL-terminated text, as the terminator is the only bound on reading. A count of zero or
  // less returns p unchanged.
  for (int i = 0; i < n && *p != '\0'; ++i) {
    const int len = UniLib::LeadByteLength(*p);
    ++p;
    // A NUL inside the announced length ends the text: never step over it.
    for (int k = 1; k < len && *p != '\0'; ++k) ++p;
  }
  return p;
}

const char* EncodingUtils::BackUpOneUTF8Character(const char* begin,
                                                  const char* p) {
  // Steps back at least one byte, then over trail bytes to a character start. At begin it stays
  // put.
  if (p > begin) --p;
  while (p > begin && UniLib::IsTrailByte(*p)) --p;
  return p;
}

bool EncodingUtils::TruncateUTF8String(std::string* s, int n) {
  // A string with fewer than n bytes cannot hold n characters, so the walk can be skipped.
  if (n > 0 && s->size() < static_cast<size_t>(n)) return false;
  const char* const start = s->c_str();
  const char* const p = AdvanceUTF8Characters(start, n);
  // The walk reached the end, so there is nothing to cut off.
  if (p >= start + s->size()) return false;
  s->erase(p - start);
  return true;
}

int EncodingUtils::ClipUTF8String(char* s, int max_len) {
  const size_t len = strlen(s);
  if (max_len >= 0 && len <= static_cast<size_t>(max_len)) {
    return static_cast<int>(len);
  }
  if (max_len < 1) return 0;
  // The dots alone take three bytes, which leaves no room for any text.
  if (max_len <= 3) {
    s[0] = '\0';
    return 0;
  }
  // The repair overwrites the same bytes and keeps the length. It has to come before the steps
  // below, which trust lead bytes to find character boundaries.
  utf8_pieces::ForEach(absl::string_view(s, len), [s](absl::string_view piece) {
    char* p = s + (piece.data() - s);
    const int n = static_cast<int>(piece.size());
    UniLib::CoerceToInterchangeValid(p, n, '?', p, n);
  });
  const int limit = max_len - 3;
  // The search for a blank covers about the last nine bytes before the limit. With max_len 20 the
  // limit is 17 and the search starts at 8, or a little earlier if 8 falls inside a character. The
  // first blank ends the text; without one, the cut comes after the last whole character that
  // fits.
  int pos = std::max(max_len - 12, 0);
  while (pos > 0 && UniLib::IsTrailByte(s[pos])) --pos;
  while (pos < limit) {
    if (UnicodeProps::IsUTF8Whitespace(absl::string_view(s + pos, len - pos))) {
      break;
    }
    const int n = UniLib::LeadByteLength(s[pos]);
    if (pos + n > limit) break;
    pos += n;
  }
  // Nothing would be left before the dots, so the result is empty instead.
  if (pos == 0) {
    s[0] = '\0';
    return 0;
  }
  // Copies the terminator too. This stays inside the old text, because pos + 3 is at most max_len
  // and the text was longer than that.
  memcpy(s + pos, "...", 4);
  return pos + 3;
}

int EncodingUtils::ClipUTF8String(std::string* s, int max_len) {
  // The char overload finds the length with strlen, so a NUL inside the string ends the text
  // there.
  s->push_back('\0');
  const int n = ClipUTF8String(&(*s)[0], max_len);
  s->resize(n);
  return n;
}

bool EncodingUtils::IsTruncatedUTF8(const char* begin, const char* end,
                                    int* n) {
  if (end <= begin) {
    *n = 0;
    return false;
  }
  const absl::string_view text(begin, end - begin);
  // At most three bytes unless the text is all continuation bytes.
  *n = static_cast<int>(std::min<size_t>(
      text.size() - UniLib::CompleteCharLength(text),
      std::numeric_limits<int>::max()));
  return *n > 0;
}

// ---------------------------------------------------------------- tests

bool EncodingUtils::IsUTF8String(const char* text, int len) {
  return UniLib::IsStructurallyValid(text, len);
}

bool EncodingUtils::IsASCII7BIT(const char* text, int text_len) {
  CHECK(text_len >= 0);
  // Tested before the pointer, so a null text is accepted when the length is 0.
  if (text_len == 0) return true;
  CHECK(text != nullptr);
  for (int i = 0; i < text_len; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

bool EncodingUtils::HasBothASCIIAndNonASCIIChars(const char* text, int len) {
  CHECK_GE(len, 0);
  if (len == 0) return false;
  CHECK(text != nullptr);
  bool ascii = false;
  bool non_ascii = false;
  for (int i = 0; i < len; ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ascii = true;
    } else {
      non_ascii = true;
    }
    // Ends the scan as soon as both kinds have been seen.
    if (ascii && non_ascii) return true;
  }
  return false;
}

bool EncodingUtils::HasCJKChars(const char* text, int len) {
  // The scan of non-members also stops at an ill-formed byte, which is no
  // CJK letter: look at what stopped it and go on past bad bytes.
  int i = 0;
  while (i < len) {
    i += UnicodeProps::SpanUTF8NotCJKLetter(text + i, len - i);
    if (i >= len) return false;
    if (UnicodeProps::IsUTF8CJKLetter(absl::string_view(text + i, len - i))) {
      return true;
    }
    // The scan stopped at a byte that starts no CJK letter; stepping over it lets the search go on
    // behind it.
    ++i;
  }
  return false;
}

bool EncodingUtils::HasThaiChars(const char* text, int len) {
  if (len <= 0) return false;
  return UnicodeProps::ThaiLetter().SpanNot(text, len) < len;
}

bool EncodingUtils::IsFirstLetterCJK(const char* text, int len) {
  if (len <= 0) return false;
  // The lead byte may announce more bytes than there are. Capping at len keeps the read inside the
  // text, and the validity check then rejects the cut character.
  const int n = std::min(UniLib::LeadByteLength(text[0]), len);
  if (!UniLib::IsStructurallyValid(text, n)) return false;
  return UnicodeProps::IsUTF8CJKLetter(absl::string_view(text, n));
}

bool EncodingUtils::IsLastLetterCJK(const char* text, int len) {
  if (len <= 0) return false;
  const char* last = BackUpOneUTF8Character(text, text + len);
  // All bytes from the last character start are passed on, and IsFirstLetterCJK judges the
  // character that begins there.
  return IsFirstLetterCJK(last, static_cast<int>(text + len - last));
}

bool EncodingUtils::IsUTF8Quote(const char* p, int len) {
  return OneCharIn(QuoteProperty(), p, len);
}

bool EncodingUtils::IsUTF8Hyphen(const char* p, int len) {
  return OneCharIn(HyphenProperty(), p, len);
}

bool EncodingUtils::IsUTF8SoftHyphen(const char* p, int len) {
  return OneCharIn(SoftHyphenProperty(), p, len);
}

bool EncodingUtils::IsUTF8Apostrophe(const char* p, int len) {
  return OneCharIn(ApostropheProperty(), p, len);
}

bool EncodingUtils::IsUTF8Ignore(const char* p, int len) {
  return OneCharIn(IgnoreProperty(), p, len);
}

bool EncodingUtils::IsUTF8Whitespace(const char* p, int len) {
  return IsOneUTF8Char(p, len) &&
         UnicodeProps::IsUTF8Whitespace(absl::string_view(p, len));
}

// The code point forms use the same properties as the IsUTF8 forms, so a table change affects
// both.
bool EncodingUtils::IsQuote(int cp) { return QuoteProperty().HoldsFor(cp); }
bool EncodingUtils::IsHyphen(int cp) { return HyphenProperty().HoldsFor(cp); }
bool EncodingUtils::IsSoftHyphen(int cp) {
  return SoftHyphenProperty().HoldsFor(cp);
}
bool EncodingUtils::IsApostrophe(int cp) {
  return ApostropheProperty().HoldsFor(cp);
}
bool EncodingUtils::IsIgnore(int cp) { return IgnoreProperty().HoldsFor(cp); }

void EncodingUtils::ConvertToHtmlEntityDetectCopyASCII(const char* text,
                                                       int len,
                                                       std::string* out) {
  // Cleared before text is read, so text must not point into out.
  out->clear();
  if (len <= 0) return;
  // Declared outside the block because text may point into it until the function returns.
  std::string repaired;
  if (!UniLib::IsStructurallyValid(text, len)) {
    // Since len is still used below, the repaired string has to be as long as the input.
    repaired = UniLib::CoerceToStructurallyValid(text, len, ' ');
    text = repaired.data();
  }
  int i = 0;
  while (i < len) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // ASCII is copied as it is, so '&' and '<' are not escaped.
      out->push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    Rune r;
    const int n = charntorune(&r, text + i, len - i);
    // The rune is written in decimal: U+00E9 becomes "&#233;".
    absl::StrAppend(out, "&#", r, ";");
    i += n > 0 ? n : 1;
  }
}

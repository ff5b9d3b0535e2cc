/*
 * Escapes text for HTML and decodes character references back into UTF-8. All escaping goes
 * through one replacement function, steered by a style, with one loop for fixed buffers and one
 * for strings. Decoding comes in two kinds that share the numeric parser: the compact one looks up
 * a whole name in a sorted table of single code points, and the standard one walks a trie and
 * takes the longest name that matches. Both copy an "&" that starts no reference unchanged. The
 * trie and its texts are embedded data, loaded once on first use.
 */
#include "webutil/html/html.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "darts.h"
#include "strings/encoding/utf8_char.h"
#include "webutil/html/char_name_trie_embed.h"

namespace webutil::html {
namespace {

// Escaping.

struct EscapeStyle {
  // Turns tab, line feed, vertical tab, form feed and carriage return into one space each.
  bool convert_space;
  // Puts a backslash before escaped quotes.
  bool javascript;
};
constexpr EscapeStyle kText{true, false};
constexpr EscapeStyle kPre{false, false};
constexpr EscapeStyle kJavaScript{false, true};

// The replacement of one byte, or an empty view when it is copied.
std::string_view Replacement(char c, EscapeStyle style) {
  switch (c) {
    case '"':
      // Once HTML decoding has turned the reference back into a quote, the backslash still escapes
      // it for the script. At seven bytes this is the longest replacement, which EscapeToBuffer
      // relies on.
      return style.javascript ? "\\&quot;" : "&quot;";
    case '&':
      return "&amp;";
    case '\'':
      return style.javascript ? "\\&#39;" : "&#39;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      return style.convert_space ? " " : std::string_view();
    default:
      return std::string_view();
  }
}

// Writes as much as fits, ends it with a NUL and returns the length without the NUL. With no room
// at all it writes nothing, not even the NUL.
int EscapeToBuffer(const char* in, int n, char* out, int out_size, EscapeStyle style) {
  if (out_size <= 0) return 0;
  const int reserve = style.javascript ? 7 : 6;
  int written = 0;
  // Goes on only while the longest replacement of the style and the NUL both fit, so a reference
  // is not cut in half. It may therefore stop with room to spare: with out_size 7 and a plain text
  // style, one copied byte leaves 6 and ends the loop.
  for (int i = 0; i < n && out_size - written > reserve; ++i) {
    const std::string_view r = Replacement(in[i], style);
    if (r.empty()) {
      out[written++] = in[i];
    } else {
      std::memcpy(out + written, r.data(), r.size());
      written += static_cast<int>(r.size());
    }
  }
  out[std::min(written, out_size - 1)] = '\0';
  return written;
}

// Copies unchanged stretches in one piece; start is the first byte not yet written. For "a<b" it
// appends "a" and "&lt;" at index 1, sets start to 2, and the final append adds "b".
void EscapeAppend(std::string_view in, EscapeStyle style, std::string* out) {
  size_t start = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const std::string_view r = Replacement(in[i], style);
    if (r.empty()) continue;
    out->append(in.data() + start, i - start);
    out->append(r);
    start = i + 1;
  }
  out->append(in.data() + start, in.size() - start);
}

// The output is cleared before the input is read, so the input must not be a view of it.
void EscapeAssign(std::string_view in, EscapeStyle style, std::string* out) {
  out->clear();
  EscapeAppend(in, style, out);
}

// The caller owns the result and releases it with delete[]. The size allows six bytes for each
// input byte, which suits the text and PRE styles but not the seven-byte JavaScript replacements.
char* EscapeAlloc(const char* in, EscapeStyle style) {
  const int n = static_cast<int>(std::strlen(in));
  const int size = EscapeStringAllocSize(n);
  char* out = new char[size];
  EscapeToBuffer(in, n, out, size, style);
  return out;
}

// Decoding.

constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendCodePoint(char32_t cp, std::string* out) {
  char buf[4];
  out->append(buf, TOLVAx_strings::EncodeUTF8Char(buf, cp));
}

bool IsDigit(char c, bool hex) {
  return hex ? absl::ascii_isxdigit(static_cast<unsigned char>(c))
             : absl::ascii_isdigit(static_cast<unsigned char>(c));
}

// Expects a character that IsDigit accepted. Setting bit 0x20 folds the case: "B" becomes "b" and
// gives 11.
int DigitValue(char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// A numeric reference "&#..." at the front of the text: the corrected code
// point or -1, with *consumed covering the number and one ";".
int ReadNumericEntity(const char* text, int length, int* consumed) {
  // The caller has already matched "&#". At least two more bytes must follow, so "&#9;" is read
  // but "&#9" at the end of the text is not.
  if (length < 4) return -1;
  int i = 2;
  const bool hex = text[i] == 'x' || text[i] == 'X';
  if (hex) ++i;
  while (i < length && text[i] == '0') ++i;
  // Skipping leading zeros makes the digit count a measure of size: "&#00065" has two digits that
  // count and gives 65.
  const int first = i;
  while (i < length && IsDigit(text[i], hex)) ++i;
  const int digits = i - first;
  if (digits == 0) return -1;
  int64_t value = 0;
  if (hex) {
    // Numbers above 2^31 - 1 are settled by their digit count, before any arithmetic could
    // overflow. "x7FFFFFFF" is still computed, and FixUnicodeValue then replaces it.
    if (digits > 8 || (digits == 8 && DigitValue(text[first]) > 7)) {
      value = kReplacementCharacter;
    } else {
      for (int k = first; k < i; ++k) value = value * 16 + DigitValue(text[k]);
    }
  } else if (digits > 10 || digits == 9) {
    value = kReplacementCharacter;
  } else {
    // At most ten digits get here, which an int64_t holds easily.
    for (int k = first; k < i; ++k) value = value * 10 + DigitValue(text[k]);
    if (value > INT_MAX) value = kReplacementCharacter;
  }
  if (i < length && text[i] == ';') ++i;
  *consumed = i;
  // The corrected value is at most 0x10FFFF, so it fits an int and cannot be confused with -1.
  return static_cast<int>(FixUnicodeValue(static_cast<char32_t>(value)));
}

// A row of the compact decoder's table; the name is stored without "&" and ";".
struct Entity {
  const char* name;
  int code_point;
};

// The rows must be sorted by name in byte order, as EntityMapper::Lookup does a binary search.
constexpr Entity kEntities[] = {
#include "webutil/html/entity_table.inc"
};

// Trie data.

bool TextRecordValid(std::string_view texts, int offset) {
  // A record is a length byte followed by that many bytes of text. With 10 bytes in total, a
  // record at offset 6 may have a length of at most 3, since 6 + 1 + 3 = 10.
  return offset >= 0 && static_cast<size_t>(offset) < texts.size() &&
         offset + 1 + static_cast<unsigned char>(texts[offset]) <= texts.size();
}

// One reference of the standard decoder at the front of the text (which
// starts with "&"): appends its text and returns the bytes consumed, or 0
// when the "&" stays as text.
size_t DecodeStandardReference(std::string_view text, bool attribute, std::string* out) {
  if (text.size() < 2) return 0;
  if (text[1] == '#') {
    int consumed = 0;
    const int cp = ReadNumericEntity(text.data(), static_cast<int>(text.size()), &consumed);
    if (cp < 0) return 0;
    AppendCodePoint(static_cast<char32_t>(cp), out);
    return static_cast<size_t>(consumed);
  }
  // The walk goes on after a match, because a longer name may follow, and remembers the last match
  // in accepted and end. When it breaks off, the text after that match is left for the caller.
  CharNameTrie trie;
  std::string_view accepted;
  size_t end = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const CharNameTrie::State state = trie.Advance(text[i]);
    if (state == CharNameTrie::kReject) break;
    if (state == CharNameTrie::kAccept) {
      accepted = trie.GetText();
      end = i + 1;
      // A name closed by ";" is final, and returning here also exempts it from the attribute rule
      // below.
      if (text[i] == ';') {
        out->append(accepted);
        return end;
      }
    }
  }
  if (end == 0) return 0;
  // In an attribute, a name without ";" stays text when "=" or a letter or digit follows, so that
  // a query such as "?a=1&copy=2" in a link is kept.
  if (attribute && end < text.size() &&
      (text[end] == '=' || absl::ascii_isalnum(static_cast<unsigned char>(text[end])))) {
    return 0;
  }
  out->append(accepted);
  return end;
}

// Decoded text goes straight to the output and is not scanned again, so "&amp;lt;" becomes "&lt;"
// and not "<".
std::string UnescapeStandard(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const size_t amp = text.find('&');
    if (amp == std::string_view::npos) {
      out.append(text);
      break;
    }
    out.append(text.substr(0, amp));
    text.remove_prefix(amp);
    const size_t used = DecodeStandardReference(text, attribute, &out);
    if (used == 0) {
      // Stepping over the "&" guarantees progress when no reference starts here.
      out.push_back('&');
      text.remove_prefix(1);
    } else {
      text.remove_prefix(used);
    }
  }
  return out;
}

}  // namespace

// Escaping.

int EscapeString(const char* in, int n, char* out, int out_size) {
  return EscapeToBuffer(in, n, out, out_size, kText);
}
int EscapeStringForPRE(const char* in, int n, char* out, int out_size) {
  return EscapeToBuffer(in, n, out, out_size, kPre);
}
int EscapeStringForJavaScript(const char* in, int n, char* out, int out_size) {
  return EscapeToBuffer(in, n, out, out_size, kJavaScript);
}
void EscapeString(const char* in, int n, std::string* out) {
  EscapeAssign(std::string_view(in, n), kText, out);
}
void EscapeStringForPRE(const char* in, int n, std::string* out) {
  EscapeAssign(std::string_view(in, n), kPre, out);
}
void EscapeStringForJavaScript(const char* in, int n, std::string* out) {
  EscapeAssign(std::string_view(in, n), kJavaScript, out);
}
void EscapeString(std::string_view in, std::string* out) { EscapeAssign(in, kText, out); }
void EscapeStringForPRE(std::string_view in, std::string* out) { EscapeAssign(in, kPre, out); }
void EscapeStringForJavaScript(std::string_view in, std::string* out) {
  EscapeAssign(in, kJavaScript, out);
}
std::string EscapeString(std::string_view in) {
  std::string out;
  EscapeAppend(in, kText, &out);
  return out;
}
std::string EscapeStringForPRE(std::string_view in) {
  std::string out;
  EscapeAppend(in, kPre, &out);
  return out;
}
std::string EscapeStringForJavaScript(std::string_view in) {
  std::string out;
  EscapeAppend(in, kJavaScript, &out);
  return out;
}
// Keeps what out already holds, unlike the overloads above, which replace it.
void EscapeStringAndAppend(std::string_view in, std::string* out) {
  EscapeAppend(in, kText, out);
}
void EscapeStringForPREAndAppend(std::string_view in, std::string* out) {
  EscapeAppend(in, kPre, out);
}

int EscapeStringAllocSize(int n) {
  if (n < 0) return 1;
  // The limit is 357913941, for which 6 * n + 1 is exactly INT_MAX; larger lengths would overflow.
  if (n > (INT_MAX - 1) / 6) return INT_MAX;
  return 6 * n + 1;
}

char* EscapeStringAlloc(const char* in) { return EscapeAlloc(in, kText); }
char* EscapeStringAllocForPRE(const char* in) { return EscapeAlloc(in, kPre); }

bool ShouldEscapeString(std::string_view text) {
  // Whitespace does not count: the answer for "a\tb" is false although EscapeString would change
  // the tab to a space.
  return text.find_first_of("<>&\"'") != std::string_view::npos;
}

// Numeric references.

namespace {
// Bytes 0-255 of a numeric reference: controls and undefined Windows-1252
// bytes become a space, 0x80-0x9F their Windows-1252 characters.
constexpr char32_t kMapFullMicrosoft1252OrSpace[256] = {
    0x20,   0x20,   0x20,   0x20,   0x20,   0x20,   0x20,   0x20,    // 00
    0x20,   0x09,   0x0A,   0x20,   0x0C,   0x0D,   0x20,   0x20,    // 08
    0x20,   0x20,   0x20,   0x20,   0x20,   0x20,   0x20,   0x20,    // 10
    0x20,   0x20,   0x20,   0x20,   0x20,   0x20,   0x20,   0x20,    // 18
    0x20,   0x21,   0x22,   0x23,   0x24,   0x25,   0x26,   0x27,    // 20
    0x28,   0x29,   0x2A,   0x2B,   0x2C,   0x2D,   0x2E,   0x2F,    // 28
    0x30,   0x31,   0x32,   0x33,   0x34,   0x35,   0x36,   0x37,    // 30
    0x38,   0x39,   0x3A,   0x3B,   0x3C,   0x3D,   0x3E,   0x3F,    // 38
    0x40,   0x41,   0x42,   0x43,   0x44,   0x45,   0x46,   0x47,    // 40
    0x48,   0x49,   0x4A,   0x4B,   0x4C,   0x4D,   0x4E,   0x4F,    // 48
    0x50,   0x51,   0x52,   0x53,   0x54,   0x55,   0x56,   0x57,    // 50
    0x58,   0x59,   0x5A,   0x5B,   0x5C,   0x5D,   0x5E,   0x5F,    // 58
    0x60,   0x61,   0x62,   0x63,   0x64,   0x65,   0x66,   0x67,    // 60
    0x68,   0x69,   0x6A,   0x6B,   0x6C,   0x6D,   0x6E,   0x6F,    // 68
    0x70,   0x71,   0x72,   0x73,   0x74,   0x75,   0x76,   0x77,    // 70
    0x78,   0x79,   0x7A,   0x7B,   0x7C,   0x7D,   0x7E,   0x20,    // 78
    0x20AC, 0x20,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x20,   0x017D, 0x20,    // 88
    0x20,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x20,   0x017E, 0x0178,  // 98
    0xA0,   0xA1,   0xA2,   0xA3,   0xA4,   0xA5,   0xA6,   0xA7,    // A0
    0xA8,   0xA9,   0xAA,   0xAB,   0xAC,   0xAD,   0xAE,   0xAF,    // A8
    0xB0,   0xB1,   0xB2,   0xB3,   0xB4,   0xB5,   0xB6,   0xB7,    // B0
    0xB8,   0xB9,   0xBA,   0xBB,   0xBC,   0xBD,   0xBE,   0xBF,    // B8
    0xC0,   0xC1,   0xC2,   0xC3,   0xC4,   0xC5,   0xC6,   0xC7,    // C0
    0xC8,   0xC9,   0xCA,   0xCB,   0xCC,   0xCD,   0xCE,   0xCF,    // C8
    0xD0,   0xD1,   0xD2,   0xD3,   0xD4,   0xD5,   0xD6,   0xD7,    // D0
    0xD8,   0xD9,   0xDA,   0xDB,   0xDC,   0xDD,   0xDE,   0xDF,    // D8
    0xE0,   0xE1,   0xE2,   0xE3,   0xE4,   0xE5,   0xE6,   0xE7,    // E0
    0xE8,   0xE9,   0xEA,   0xEB,   0xEC,   0xED,   0xEE,   0xEF,    // E8
    0xF0,   0xF1,   0xF2,   0xF3,   0xF4,   0xF5,   0xF6,   0xF7,    // F0
    0xF8,   0xF9,   0xFA,   0xFB,   0xFC,   0xFD,   0xFE,   0xFF,    // F8
};
}  // namespace

char32_t FixUnicodeValue(char32_t value) {
  // Below 256 the table decides: 0x96 gives U+2013, while 0x41 stays itself.
  if (value < 256) return kMapFullMicrosoft1252OrSpace[value];
  if (value < 0xD800) return value;
  // Surrogates and values past the last code point have no valid UTF-8 form.
  if (value < 0xE000 || value > 0x10FFFF) return kReplacementCharacter;
  // The mask ignores the lowest bit and the plane, so it matches the last two code points of each
  // plane, such as U+FFFE and U+1FFFF.
  if ((value & 0xFFFE) == 0xFFFE || (value >= 0xFDD0 && value <= 0xFDEF)) {
    return kReplacementCharacter;
  }
  return value;
}

// Compact decoder.

int EntityMapper::Lookup(const char* name, int length) {
  // Skips the search for lengths outside 2 to 8, so a longer name added to the table would not be
  // found without raising this bound.
  if (length < 2 || length > 8) return -1;
  const std::string_view key(name, length);
  const Entity* end = std::end(kEntities);
  const Entity* it = std::lower_bound(
      std::begin(kEntities), end, key,
      [](const Entity& e, std::string_view k) { return std::string_view(e.name) < k; });
  // lower_bound gives the first name not less than the key, which may be a different name or the
  // end. The comparison is exact, including case.
  if (it == end || std::string_view(it->name) != key) return -1;
  return it->code_point;
}

int LookupEntity(const char* name, int length) { return EntityMapper::Lookup(name, length); }
int internal::LookupEntity(const char* name, int length) {
  return EntityMapper::Lookup(name, length);
}

// Returns the code point or -1. On -1, *consumed is 0 when the text does not start with "&" and 1
// when it does, so a caller can step over the "&".
int ReadEntity(const char* text, int length, int* consumed) {
  *consumed = 0;
  if (length <= 0 || text[0] != '&') return -1;
  *consumed = 1;
  if (length == 1) return -1;
  if (text[1] == '#') {
    int used = 0;
    const int cp = ReadNumericEntity(text, length, &used);
    if (cp >= 0) *consumed = used;
    return cp;
  }
  // The name is the whole run of letters and digits; shorter prefixes are not tried as in the
  // standard decoder. "&copy2" is looked up as "copy2".
  int end = 1;
  while (end < length && absl::ascii_isalnum(static_cast<unsigned char>(text[end]))) ++end;
  const int cp = LookupEntity(text + 1, end - 1);
  if (cp < 0) return -1;
  const bool semicolon = end < length && text[end] == ';';
  // Only code points up to 255 may go without ";": 233 is accepted, 8230 is not.
  if (cp > 255 && !semicolon) return -1;
  *consumed = end + (semicolon ? 1 : 0);
  return cp;
}

bool UnescapeChar(const char* text, int length, int* consumed, char* out, int out_size,
                  int* written) {
  *consumed = 0;
  *written = 0;
  int used = 0;
  const int cp = ReadEntity(text, length, &used);
  if (cp < 0) {
    // No reference here: one byte is copied as it is, and the result is still false.
    if (length > 0 && out_size > 0) {
      out[0] = text[0];
      *consumed = 1;
      *written = 1;
    }
    return false;
  }
  char buf[4];
  const int n = TOLVAx_strings::EncodeUTF8Char(buf, static_cast<char32_t>(cp));
  // Too little room leaves both counts at 0, so a caller that loops has to check *consumed and not
  // just the result.
  if (n > out_size) return false;
  std::memcpy(out, buf, n);
  *consumed = used;
  *written = n;
  return true;
}

void UnescapeString(const char* text, int length, std::string* out) {
  out->clear();
  out->reserve(length);
  int i = 0;
  while (i < length) {
    const char* amp = static_cast<const char*>(std::memchr(text + i, '&', length - i));
    if (amp == nullptr) {
      out->append(text + i, length - i);
      break;
    }
    out->append(text + i, amp - (text + i));
    i = static_cast<int>(amp - text);
    char buf[4];
    int consumed = 0;
    int written = 0;
    // Four bytes hold any UTF-8 character, so the call consumes at least one byte and the loop
    // ends. The result can be ignored, as a plain "&" arrives in buf as well.
    UnescapeChar(text + i, length - i, &consumed, buf, sizeof(buf), &written);
    out->append(buf, written);
    i += consumed;
  }
}

void UnescapeString(std::string_view text, std::string* out) {
  UnescapeString(text.data(), static_cast<int>(text.size()), out);
}

std::string UnescapeString(std::string_view text) {
  std::string out;
  UnescapeString(text, &out);
  return out;
}

// Standard decoder.

std::pair<std::string_view, std::string_view> CharNameTrie::InitData() {
  std::pair<std::string_view, std::string_view> data;
  // The list ends with an entry whose name is null. The order of the entries does not matter, but
  // every file other than the trie lands in second, so an additional one could displace the texts.
  for (const FileToc* e = char_name_trie_embed_create(); e->name != nullptr; ++e) {
    const std::string_view bytes(e->data, e->size);
    if (std::string_view(e->name) == "char_name_trie.dat") {
      data.first = bytes;
    } else {
      data.second = bytes;
    }
  }
  return data;
}

std::pair<std::string_view, std::string_view> CharNameTrie::GetData() {
  // Initialized once, even with several threads; the views point into the embedded data.
  static const std::pair<std::string_view, std::string_view> data = InitData();
  return data;
}

CharNameTrie::State CharNameTrie::Advance(char c) {
  // A rejection is final: further characters cannot bring the walk back.
  if (state_ == kReject) return state_;
  // Built on first use and deliberately left allocated, so no destructor runs at exit. The unit
  // count is the size divided by four, as each unit has four bytes.
  static const Darts::DoubleArray* const trie = [] {
    auto* da = new Darts::DoubleArray;
    const std::string_view units = GetData().first;
    da->set_array(units.data(), units.size() / 4);
    return da;
  }();
  // The key is a single character, so its position restarts at 0 on each call; node_ carries the
  // place in the trie from one call to the next.
  size_t key_pos = 0;
  const int value = trie->traverse(&c, node_, key_pos, 1);
  // traverse returns -2 when no path continues, and -1 when the path exists but no key ends there.
  // An offset outside the texts is treated like the latter.
  if (value == -2) {
    state_ = kReject;
  } else if (value >= 0 && TextRecordValid(GetData().second, value)) {
    state_ = kAccept;
    value_ = value;
  } else {
    state_ = kPartialMatch;
  }
  return state_;
}

std::string_view CharNameTrie::GetText() const {
  // An accepted state lasts only until the next Advance, so the text has to be fetched before
  // going on.
  if (state_ != kAccept) {
    LOG(ERROR) << "GetText() called when State is not kAccept";
    return {};
  }
  const std::string_view texts = GetData().second;
  // value_ is the position of the length byte, and the text begins right after it.
  return texts.substr(value_ + 1, static_cast<unsigned char>(texts[value_]));
}

std::string UnescapeData(std::string_view text) { return UnescapeStandard(text, false); }
std::string UnescapeAttribute(std::string_view text) { return UnescapeStandard(text, true); }

// Returns true only when a reference was decoded. On false, one byte was copied, or the text was
// empty and nothing changed.
bool UnescapeDataChar(std::string_view* text, std::string* out) {
  if (text->empty()) return false;
  if ((*text)[0] == '&') {
    const size_t used = DecodeStandardReference(*text, false, out);
    if (used > 0) {
      text->remove_prefix(used);
      return true;
    }
  }
  out->push_back((*text)[0]);
  text->remove_prefix(1);
  return false;
}

bool LookupCharName(std::string_view name, std::string_view* text) {
  CharNameTrie trie;
  for (char c : name) {
    if (trie.Advance(c) == CharNameTrie::kReject) return false;
  }
  // The name is passed without ";", which is added here, so a name that exists only in its
  // unterminated form is not found. *text is left alone on failure.
  if (trie.Advance(';') != CharNameTrie::kAccept) return false;
  *text = trie.GetText();
  return true;
}

// Compares whole comma-separated pieces, trimmed and without regard to case: "noindex, NoFollow"
// includes "nofollow", but "nofollow2" does not.
bool AttrIncludesKeyword(std::string_view value, std::string_view keyword) {
  for (;;) {
    const size_t comma = value.find(',');
    // Without a comma the position is npos, and substr then yields the whole remainder as the last
    // piece.
    const std::string_view piece = value.substr(0, comma);
    if (absl::EqualsIgnoreCase(
            absl::StripAsciiWhitespace(absl::string_view(piece.data(), piece.size())),
            absl::string_view(keyword.data(), keyword.size()))) {
      return true;
    }
    if (comma == std::string_view::npos) return false;
    value.remove_prefix(comma + 1);
  }
}

}  // namespace webutil::html

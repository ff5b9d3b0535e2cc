/*
 * Decodes, classifies, converts and splits UTF-8 text. Decoding goes through SplitFirstChar32, on
 * which the iterator, the case changes and the script tests are built, so these go no further than
 * the first sequence that does not decode. Counting and splitting into characters step by the
 * length the lead byte announces instead, and carry on over malformed bytes. Width and kana
 * conversions hand a table to ConvertByTable. The random functions share the C library's generator
 * state, so a draw by one moves the other along.
 */
#include "i18n/cjk/ja/i18n_kenro/base/util.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/numbers.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/base/conversion_tables.h"
#include "util/utf8/unicode/lead_byte.h"
#include "util/utf8/unicode/rune.h"

namespace i18n_kenro {
namespace {

// Outside the enumeration: no character seen yet.
constexpr int kNoScriptYet = 7;

bool InRange(int c, int lo, int hi) { return c >= lo && c <= hi; }

// Surrogates stand for nothing on their own in UTF-8.
bool IsSurrogate(int c) { return InRange(c, 0xD800, 0xDFFF); }

// Replaces in place every character of [lo, hi] by the one `delta` away;
// stops at the first sequence that does not decode.
void ShiftRange(std::string* s, int lo, int hi, int delta) {
  size_t pos = 0;
  while (pos < s->size()) {
    int c = 0;
    absl::string_view rest;
    const absl::string_view here = absl::string_view(*s).substr(pos);
    if (!Util::SplitFirstChar32(here, &c, &rest)) return;
    // Bytes of the current character: what the decoder was given less what it left.
    const size_t len = here.size() - rest.size();
    if (InRange(c, lo, hi)) {
      char buf[UTFmax + 1];
      const size_t n = Util::UCS4ToUTF8(c + delta, buf);
      // A replacement of another length would make the step by `len` below land inside a
      // character. The ranges used here keep it equal: U+FF21 and U+FF41 both take three bytes.
      if (n != len) {
        LOG(ERROR) << "The generated size differs from the source.";
        return;
      }
      s->replace(pos, len, buf, n);
    }
    pos += len;
  }
}

}  // namespace

bool Util::SplitFirstChar32(absl::string_view s, int* c, absl::string_view* rest) {
  if (s.empty()) return false;
  Rune rune;
  int len;
  // The decoder gets at most one character's worth of bytes, and never more than the text holds,
  // so a cut-off sequence is refused rather than read past.
  const int available = static_cast<int>(std::min<size_t>(s.size(), UTFmax));
  if (!isvalidcharntorune(s.data(), available, &rune, &len) || len == 0 ||
      IsSurrogate(rune)) {
    // Neither output has been written yet; callers keep their old values on failure.
    return false;
  }
  *c = rune;
  *rest = s.substr(len);
  return true;
}

bool Util::SplitLastChar32(absl::string_view s, absl::string_view* rest, int* c) {
  // Steps back over the trail bytes to the lead byte, then decodes forward from there. For "a" and
  // E3 81 82 it goes from 4 to 2, then to the lead at 1, and leaves "a" as the rest.
  size_t pos = s.size();
  while (pos > 0 && UniLib::IsTrailByte(s[pos - 1])) --pos;
  if (pos == 0) return false;
  --pos;
  int value = 0;
  absl::string_view after;
  // The character must use up everything to the end: in 'a' followed by a stray 81, 'a' decodes
  // but a byte is left over, so the text is refused.
  if (!SplitFirstChar32(s.substr(pos), &value, &after) || !after.empty()) return false;
  *c = value;
  *rest = s.substr(0, pos);
  return true;
}

int Util::UTF8ToUCS4(const char* begin, const char* end, size_t* mblen) {
  int c = 0;
  absl::string_view rest;
  // An end at or before the beginning counts as an empty text and so as a failure. Failure shows
  // in a length of 0, since a decoded character has at least one byte.
  const absl::string_view s(begin, end > begin ? end - begin : 0);
  if (!SplitFirstChar32(s, &c, &rest)) {
    *mblen = 0;
    return 0;
  }
  *mblen = s.size() - rest.size();
  return c;
}

size_t Util::UCS4ToUTF8(int c, char* out) {
  // Returns before `out` is touched, so not even the NUL is written for a refused value.
  if (c <= 0 || c > Runemax || IsSurrogate(c)) return 0;
  const Rune rune = c;
  const int len = runetochar(out, &rune);
  out[len] = '\0';
  return static_cast<size_t>(len);
}

void Util::UCS4ToUTF8(int c, std::string* out) {
  out->clear();
  UCS4ToUTF8Append(c, out);
}

void Util::UCS4ToUTF8Append(int c, std::string* out) {
  char buf[UTFmax + 1];
  // The length is 0 for a refused value, so nothing is read from the unset buffer.
  out->append(buf, UCS4ToUTF8(c, buf));
}

int Util::OneCharLen(const char* p) { return UniLib::LeadByteLength(*p); }

size_t Util::CharsLen(const char* s, size_t length) {
  size_t count = 0;
  // Reads lead bytes only, and `pos` may jump beyond `length` at the end: "a" and E3 81 with
  // length 3 go 0, 1, 4 and count 2.
  for (size_t pos = 0; pos < length; pos += OneCharLen(s + pos)) ++count;
  return count;
}

void Util::SplitStringToUtf8Chars(absl::string_view s, std::vector<std::string>* out) {
  while (!s.empty()) {
    // The announced length can exceed what is left, for a last character cut short; the smaller
    // one keeps the piece inside the text.
    const size_t n = std::min<size_t>(OneCharLen(s.data()), s.size());
    out->emplace_back(s.substr(0, n));
    s.remove_prefix(n);
  }
}

void Util::LowerString(std::string* s) {
  // ASCII first, then the full-width letters; in both blocks the small letter lies 32 above its
  // capital, as 0x41 and 0x61 or 0xFF21 and 0xFF41.
  ShiftRange(s, 0x41, 0x5A, 32);
  ShiftRange(s, 0xFF21, 0xFF3A, 32);
}

void Util::UpperString(std::string* s) {
  ShiftRange(s, 0x61, 0x7A, -32);
  ShiftRange(s, 0xFF41, 0xFF5A, -32);
}

void Util::CapitalizeString(std::string* s) {
  if (s->empty()) return;
  // Takes the whole first character, so a full-width letter is raised as well as an ASCII one.
  const size_t n = std::min<size_t>(OneCharLen(s->data()), s->size());
  std::string first = s->substr(0, n);
  std::string rest = s->substr(n);
  UpperString(&first);
  LowerString(&rest);
  *s = first + rest;
}

bool Util::IsLowerAscii(absl::string_view s) {
  // True for an empty text. The cast matters because islower() is undefined for negative values
  // other than EOF, which bytes from 0x80 up would give where char is signed.
  return std::all_of(s.begin(), s.end(), [](char c) { return islower(static_cast<unsigned char>(c)); });
}

bool Util::IsUpperAscii(absl::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return isupper(static_cast<unsigned char>(c)); });
}

// Classifies one code point without its neighbours. Here U+3099 to U+309C count as HIRAGANA and
// U+30FB and U+30FC as KATAKANA; the overload for texts lets them follow what came before.
Util::ScriptType Util::GetScriptType(int c) {
  if (InRange(c, 0x30, 0x39) || InRange(c, 0xFF10, 0xFF19)) return NUMBER;
  if (InRange(c, 0xFF41, 0xFF5A) || InRange(c, 0xFF21, 0xFF3A) || InRange(c, 0x41, 0x5A) ||
      InRange(c, 0x61, 0x7A)) {
    return ALPHABET;
  }
  if (InRange(c, 0x3400, 0x4DBF) || InRange(c, 0x4E00, 0x9FFF) || InRange(c, 0xF900, 0xFAFF) ||
      InRange(c, 0x20000, 0x2A6DF) || InRange(c, 0x2A700, 0x2B81F) ||
      InRange(c, 0x2F800, 0x2FA1F) || c == 0x3005) {
    return KANJI;
  }
  if (c == 0x1B001 || InRange(c, 0x3041, 0x309F)) return HIRAGANA;
  if (InRange(c, 0x30A1, 0x30FF) || InRange(c, 0x31F0, 0x31FF) || c == 0x1B000 ||
      InRange(c, 0xFF65, 0xFF9F)) {
    return KATAKANA;
  }
  if (InRange(c, 0x2700, 0x27BF) || InRange(c, 0x2300, 0x23F3) || InRange(c, 0x1F100, 0x1F2FF) ||
      InRange(c, 0x1F300, 0x1F64F) || InRange(c, 0x1F000, 0x1F0FF) ||
      InRange(c, 0x1F680, 0x1F6FF) || InRange(c, 0x1F700, 0x1F77F) || c == 0x26CE ||
      InRange(c, 0xFE000, 0xFEEA0)) {
    return EMOJI;
  }
  return SCRIPT_OTHER;
}

// Gives the one type that all characters share, or SCRIPT_OTHER for a mixture or an empty text.
// `running` holds the type so far, and the first character that disagrees ends the walk.
Util::ScriptType Util::GetScriptType(absl::string_view text) {
  int running = kNoScriptYet;
  for (ConstChar32Iterator it(text); !it.Done(); it.Next()) {
    const int w = it.Get();
    int t = GetScriptType(w);
    // Sound marks, the middle dot and the long-vowel mark follow the kana
    // around them.
    if ((InRange(w, 0x3099, 0x309C) || w == 0x30FB || w == 0x30FC) &&
        (running == kNoScriptYet || running == KATAKANA || running == HIRAGANA)) {
      // After hiragana the long-vowel mark becomes HIRAGANA instead of breaking the run. At the
      // start it leaves `running` unset, so the next character decides; with nothing after it the
      // result is SCRIPT_OTHER. After kanji it keeps its own type and ends the run.
      t = running;
    }
    if (running != kNoScriptYet) {
      if (running == NUMBER) {
        // A full stop, ASCII or full-width, is passed over once a digit has been seen, so "1.5" is
        // NUMBER. In ".5" the stop comes first, sets SCRIPT_OTHER, and the digit then disagrees.
        if (w == 0x2E || w == 0xFF0E) continue;
        if (t != NUMBER) return SCRIPT_OTHER;
      } else if (t != running) {
        return SCRIPT_OTHER;
      }
    }
    running = t;
  }
  return running == kNoScriptYet ? SCRIPT_OTHER : static_cast<ScriptType>(running);
}

bool Util::IsScriptType(absl::string_view text, ScriptType type) {
  for (ConstChar32Iterator it(text); !it.Done(); it.Next()) {
    const int c = it.Get();
    // Each character is judged alone, so this is stricter than GetScriptType on a text: "1.5" is
    // not NUMBER here because of its stop. An empty text matches any type.
    if (GetScriptType(c) != type && !(type == HIRAGANA && c == 0x30FC)) return false;
  }
  return true;
}

bool Util::ContainsScriptType(absl::string_view text, ScriptType type) {
  for (ConstChar32Iterator it(text); !it.Done(); it.Next()) {
    if (GetScriptType(it.Get()) == type) return true;
  }
  return false;
}

void Util::HalfWidthAsciiToFullWidthAscii(absl::string_view input, std::string* output) {
  ConvertByTable(kHalfWidthAsciiToFullWidthAsciiTable, input, output);
}

void Util::FullWidthAsciiToHalfWidthAscii(absl::string_view input, std::string* output) {
  ConvertByTable(kFullWidthAsciiToHalfWidthAsciiTable, input, output);
}

void Util::HalfWidthKatakanaToFullWidthKatakana(absl::string_view input, std::string* output) {
  ConvertByTable(kHalfWidthKatakanaToFullWidthKatakanaTable, input, output);
}

void Util::FullWidthKatakanaToHalfWidthKatakana(absl::string_view input, std::string* output) {
  ConvertByTable(kFullWidthKatakanaToHalfWidthKatakanaTable, input, output);
}

void Util::HiraganaToKatakana(absl::string_view input, std::string* output) {
  ConvertByTable(kHiraganaToKatakanaTable, input, output);
}

void Util::KatakanaToHiragana(absl::string_view input, std::string* output) {
  ConvertByTable(kKatakanaToHiraganaTable, input, output);
}

void Util::NormalizeVoicedSoundMark(absl::string_view input, std::string* output) {
  ConvertByTable(kNormalizeVoicedSoundMarkTable, input, output);
}

void Util::FullWidthToHalfWidth(absl::string_view input, std::string* output) {
  // The second table works on the result of the first, so each pass needs its own output; the
  // ASCII and katakana halves are converted in turn.
  std::string ascii;
  FullWidthAsciiToHalfWidthAscii(input, &ascii);
  FullWidthKatakanaToHalfWidthKatakana(ascii, output);
}

void Util::HalfWidthToFullWidth(absl::string_view input, std::string* output) {
  std::string ascii;
  HalfWidthAsciiToFullWidthAscii(input, &ascii);
  HalfWidthKatakanaToFullWidthKatakana(ascii, output);
}

void Util::SplitCSV(absl::string_view line, std::vector<std::string>* fields) {
  fields->clear();
  if (line.empty()) return;
  // Quoted fields are unescaped onto their own bytes, so work on a copy
  // with a NUL after it.
  std::string buffer(line);
  // The NUL lets the code look at *str when str has reached eos: it stops the blank skipping and
  // the test for a doubled quote there.
  buffer.push_back('\0');
  char* str = buffer.data();
  char* const eos = str + line.size();
  while (str < eos) {
    while (*str == ' ' || *str == '\t') ++str;
    char* start;
    char* end;
    if (*str == '"') {
      start = ++str;
      // `end` writes while `str` reads. It never overtakes, as a doubled quote takes two bytes and
      // leaves one: "a""b" in quotes becomes a"b.
      end = start;
      for (; str < eos; ++str) {
        if (*str == '"') {
          ++str;
          if (*str != '"') break;
        }
        *end++ = *str;
      }
      // Whatever stands between the closing quote and the next comma is dropped.
      str = std::find(str, eos, ',');
    } else {
      start = str;
      str = std::find(str, eos, ',');
      end = str;
    }
    // Must be read before the NUL overwrites the comma. In "a,b," the field b ends at the last
    // byte, and stepping over that comma ends the loop, so the empty field after it has to be
    // added here.
    const bool trailing_comma = *end == ',' && end == eos - 1;
    *end = '\0';
    fields->emplace_back(start);
    if (trailing_comma) fields->emplace_back();
    ++str;
  }
}

void Util::StripWhiteSpaces(absl::string_view s, std::string* out) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  size_t begin = 0, end = s.size();
  while (begin < end && space(s[begin])) ++begin;
  while (end > begin && space(s[end - 1])) --end;
  out->assign(s.data() + begin, end - begin);
}

void Util::Escape(absl::string_view s, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  out->clear();
  out->reserve(s.size() * 4);
  for (char c : s) {
    // Unsigned, so that 0xFF gives the indexes 15 and 15; a negative char would shift to a
    // negative index.
    const unsigned char b = static_cast<unsigned char>(c);
    out->append("\\x");
    out->push_back(kHex[b >> 4]);
    out->push_back(kHex[b & 0xF]);
  }
}

std::string Util::Escape(absl::string_view s) {
  std::string out;
  Escape(s, &out);
  return out;
}

bool Util::ChopReturns(std::string* s) {
  const size_t before = s->size();
  while (!s->empty() && (s->back() == '\r' || s->back() == '\n')) s->pop_back();
  return s->size() != before;
}

int Util::Random(int size) {
  // Multiplying as double avoids int overflow. With a RAND_MAX of 2147483647, as in glibc, the
  // quotient stays below 1 and the result below a positive `size`: 1073741824 and size 255 give
  // 127.5, cut to 127.
  return static_cast<int>(static_cast<double>(size) * rand() / 2147483648.0);
}

void Util::SetRandomSeed(unsigned seed) { srand(seed); }

void Util::GetRandomSequence(char* buffer, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // Goes through int because converting a double above 127 straight to a signed char is
    // undefined.
    buffer[i] = static_cast<char>(static_cast<int>(rand() * 256.0 / 2147483648.0));
  }
}

int NumberUtil::SimpleAtoi(absl::string_view s) {
  int value = 0;
  // The flag decides, not `value`, which absl also sets when the number is out of range. A result
  // of 0 can therefore mean "0" or a failure.
  return absl::SimpleAtoi(s, &value) ? value : 0;
}

bool NumberUtil::IsDecimalInteger(absl::string_view s) {
  // Checks digits only, without sign or range, so a text that passes may still be too large for
  // SimpleAtoi.
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool NumberUtil::IsArabicNumber(absl::string_view s) {
  if (s.empty()) return false;
  for (ConstChar32Iterator it(s); !it.Done(); it.Next()) {
    const int c = it.Get();
    if (!InRange(c, 0x30, 0x39) && !InRange(c, 0xFF10, 0xFF19)) return false;
  }
  return true;
}

// Loads the first character at once, so Get() is valid before any Next() and an empty text is
// Done() from the start. The view is not a copy: the text must outlive the iterator.
ConstChar32Iterator::ConstChar32Iterator(absl::string_view s) : rest_(s) { Next(); }

void ConstChar32Iterator::Next() {
  if (done_) return;
  absl::string_view rest;
  if (!Util::SplitFirstChar32(rest_, &current_, &rest)) {
    // Final: later calls return at the top, and Get() keeps the last character that decoded.
    done_ = true;
    return;
  }
  rest_ = rest;
}

}  // namespace i18n_kenro

/*
 * Cuts text into pieces under several grammars: backslash-escaped delimiters, key/value lines,
 * tokens read through a cursor, numeric ranges and lists, columns with nested pairs, display lines
 * and CSV. Many public functions are thin wrappers that choose a flag, base or container for a
 * shared helper such as SplitEscaped, SplitOneNumber or ScanStructured. The char* line splitters
 * write NUL bytes into the caller's buffer and return pointers into it, so the buffer must outlive
 * the columns. Vector outputs are appended to, except in the two key/value splitters, which clear
 * theirs first.
 */
#include "strings/split/split.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"
#include "strings/numbers/numbers.h"

namespace TOLVAx_strings {
namespace {

// ---- Backslash-escaped splitting ----------------------------------------------

template <typename Add>
void SplitEscaped(absl::string_view text, const absl::CharSet& delimiters, bool allow_empty,
                  Add add) {
  // A backslash cannot be both the escape and a delimiter, so such a set ends the program before
  // any piece is reported.
  if (delimiters.contains('\\')) {
    LOG(FATAL) << "Check !delimiter_check('\\\\') failed: \\ is not allowed as a delimiter.";
  }
  std::string piece;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (delimiters.contains(c)) {
      // A moved-from string has an unspecified value, so the clear() below is what makes the next
      // piece start empty.
      if (allow_empty || !piece.empty()) add(std::move(piece));
      piece.clear();
      continue;
    }
    // A backslash escapes only a delimiter or another backslash. With "," as delimiter, a\,b is
    // the single piece a,b, while a\xb keeps its backslash, as does a text that ends in one.
    if (c == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '\\' || delimiters.contains(next)) {
        piece.push_back(next);
        ++i;
        continue;
      }
    }
    piece.push_back(c);
  }
  // No delimiter follows the last piece, so it is reported here. With allow_empty, an empty text
  // therefore gives one empty piece.
  if (allow_empty || !piece.empty()) add(std::move(piece));
}

// ---- Cursor tokenizers --------------------------------------------------------

bool IsDelimiter(char c, const char* delimiters) {
  // strchr also matches the terminator of the delimiter string, so NUL has to be excluded first.
  return c != '\0' && std::strchr(delimiters, c) != nullptr;
}

// Parses with `parse(text, &end)`, stores the value and moves the cursor past
// the delimiter that follows the number.
template <typename T, typename Parse>
bool SplitOneNumber(const char** cursor, const char* delimiters, T* value, Parse parse) {
  // A null cursor means that an earlier call took the last token; *value is left untouched in this
  // case.
  if (*cursor == nullptr) return false;
  const char* const start = *cursor;
  char* end = const_cast<char*>(start);
  *value = static_cast<T>(parse(start, &end));
  // The parser leaves end at start when it finds no number. Here and at the delimiter check below,
  // the cursor stays where it was although *value has already been assigned.
  if (end == start) return false;
  if (*end == '\0') {
    *cursor = nullptr;
    return true;
  }
  // With "," as delimiter, "12,3" gives 12 and leaves the cursor at "3", but "12x,3" fails at the
  // x.
  if (!IsDelimiter(*end, delimiters)) return false;
  *cursor = end + 1;
  return true;
}

// ---- Structured lines -----------------------------------------------------------

// Index of c in the (opening, closing) pairs: an opening byte is found
// first, so a symmetric pair opens; npos when c is no symbol.
size_t FindSymbol(absl::string_view symbol_pairs, char c) {
  // In "()[]" the even offsets hold the opening bytes and the odd ones the closing bytes, so the
  // caller tells them apart by the parity of the result.
  for (size_t k = 0; k < symbol_pairs.size(); k += 2) {
    if (symbol_pairs[k] == c) return k;
  }
  for (size_t k = 1; k < symbol_pairs.size(); k += 2) {
    if (symbol_pairs[k] == c) return k;
  }
  return absl::string_view::npos;
}

// Scans `line` and reports each splitting delimiter's offset to `split`.
// Returns npos on success, else the offset of the offending byte (the line
// size when a pair is left open).
template <typename Split>
size_t ScanStructured(absl::string_view line, char delimiter, absl::string_view symbol_pairs,
                      bool escapes, Split split) {
  // With "()[]" and delimiter ',', the line a(b,[c,d]),e pushes ) and then ], and pops them in
  // reverse. The stack is empty just at the comma before e, so that is the one split reported.
  std::string expected;  // stack of closing bytes
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Tested first, so that an escaped byte can neither split, open nor close. The backslash stays
    // in the column, and one at the end of the line simply ends the loop.
    if (escapes && c == '\\') {
      ++i;  // the next byte is ordinary
      continue;
    }
    if (c == delimiter && expected.empty()) {
      split(i);
      continue;
    }
    // This must come before the symbol lookup: for a symmetric pair such as two double quotes, the
    // lookup would find the opening byte and push another level instead of closing this one.
    if (!expected.empty() && c == expected.back()) {
      expected.pop_back();
      continue;
    }
    const size_t symbol = FindSymbol(symbol_pairs, c);
    if (symbol == absl::string_view::npos) continue;
    if (symbol % 2 == 1) return i;  // a closing byte that was not expected
    // When symbol_pairs has an odd length, its last byte has no partner and closes itself.
    expected.push_back(symbol + 1 < symbol_pairs.size() ? symbol_pairs[symbol + 1] : c);
  }
  return expected.empty() ? absl::string_view::npos : line.size();
}

char* SplitStructuredCString(char* line, char delimiter, const char* symbol_pairs,
                             bool escapes, std::vector<char*>* cols) {
  CHECK(cols != nullptr);
  // The view fixes the length before any cut, so the scan goes on past the NUL bytes that the
  // callback writes.
  const absl::string_view text(line);
  // The first column starts at the line itself and later ones just after a cut, so an empty line
  // gives one empty column.
  cols->push_back(line);
  const size_t error = ScanStructured(text, delimiter, symbol_pairs, escapes, [&](size_t i) {
    line[i] = '\0';
    cols->push_back(line + i + 1);
  });
  // After an error the cuts and columns made so far remain. The result points at the offending
  // byte, or at the line's terminator when a pair is left open.
  return error == absl::string_view::npos ? nullptr : line + error;
}

bool SplitStructuredView(absl::string_view line, char delimiter,
                         absl::string_view symbol_pairs, bool escapes,
                         std::vector<absl::string_view>* cols) {
  CHECK(cols != nullptr);
  size_t start = 0;
  const size_t error = ScanStructured(line, delimiter, symbol_pairs, escapes, [&](size_t i) {
    cols->push_back(line.substr(start, i - start));
    start = i + 1;
  });
  // On failure cols keeps the columns completed before the error, without the unfinished one.
  if (error != absl::string_view::npos) return false;
  cols->push_back(line.substr(start));
  return true;
}

// ---- Display lines --------------------------------------------------------------

// Where to cut `text` for a line of at most `limit` bytes: the last
// whitespace at or before `limit` and above the search bound, else `limit`.
size_t CutPosition(absl::string_view text, int max_length, int limit) {
  // With max_length 20 and limit 17 the search covers offsets 17 down to 9; with a limit below 12
  // it goes down to 1. Offset 0 is not tried, so a positive limit gives a positive cut, which
  // SplitStringToLines needs to make progress. Callers must pass a text longer than limit, because
  // text[limit] is read.
  const int bound = limit >= 12 ? max_length - 12 : 0;
  for (int i = limit; i > bound; --i) {
    if (absl::ascii_isspace(text[i])) return i;
  }
  return limit;
}

}  // namespace

// Empty pieces are dropped: ",a,," with delimiter ',' gives just a.
void SplitStringWithEscaping(absl::string_view text, const absl::CharSet& delimiters,
                             std::vector<std::string>* pieces) {
  SplitEscaped(text, delimiters, false, [pieces](std::string p) { pieces->push_back(p); });
}

void SplitStringWithEscaping(absl::string_view text, char delimiter,
                             std::vector<std::string>* pieces) {
  SplitStringWithEscaping(text, absl::CharSet::Char(delimiter), pieces);
}

// Empty pieces are kept, so there is one piece more than there are unescaped delimiters: "a,,b,"
// gives a, "", b and "".
void SplitStringWithEscapingAllowEmpty(absl::string_view text,
                                       const absl::CharSet& delimiters,
                                       std::vector<std::string>* pieces) {
  SplitEscaped(text, delimiters, true, [pieces](std::string p) { pieces->push_back(p); });
}

void SplitStringWithEscapingAllowEmpty(absl::string_view text, char delimiter,
                                       std::vector<std::string>* pieces) {
  SplitStringWithEscapingAllowEmpty(text, absl::CharSet::Char(delimiter), pieces);
}

// Equal pieces collapse into one and the order of the text is lost to the set's own order.
void SplitStringWithEscapingToSet(absl::string_view text, const absl::CharSet& delimiters,
                                  std::set<std::string>* pieces) {
  SplitEscaped(text, delimiters, false, [pieces](std::string p) { pieces->insert(p); });
}

void SplitStringWithEscapingToSet(absl::string_view text, char delimiter,
                                  std::set<std::string>* pieces) {
  SplitStringWithEscapingToSet(text, absl::CharSet::Char(delimiter), pieces);
}

bool SplitStringIntoKeyValues(absl::string_view line, absl::string_view key_value_delimiters,
                              absl::string_view value_value_delimiters, std::string* key,
                              std::vector<std::string>* values) {
  key->clear();
  values->clear();
  // The key ends at the first delimiter byte, and the whole run of delimiters after it is skipped:
  // with "= " the line "k = v" gives k and v. A line that starts with a delimiter has an empty
  // key, which is accepted.
  const size_t split = line.find_first_of(key_value_delimiters);
  if (split == absl::string_view::npos) {
    VLOG(1) << "cannot parse key from line: " << line;
    return false;
  }
  key->assign(line.data(), split);
  const size_t value_start = line.find_first_not_of(key_value_delimiters, split);
  // The key is already stored here, so "k=" fails but still hands back k, which
  // SplitStringIntoKeyValuePairs then keeps in its pair.
  if (value_start == absl::string_view::npos) {
    VLOG(1) << "cannot parse value from line: " << line;
    return false;
  }
  const absl::string_view rest = line.substr(value_start);
  // Without value delimiters the rest is one value, later key delimiters included: "k=a=b" gives
  // a=b.
  if (value_value_delimiters.empty()) {
    values->emplace_back(rest);
    return true;
  }
  for (absl::string_view value :
       absl::StrSplit(rest, absl::ByAnyChar(value_value_delimiters), absl::SkipEmpty())) {
    values->emplace_back(value);
  }
  // This happens when the rest consists of value delimiters alone, since empty values are skipped.
  if (values->empty()) {
    VLOG(1) << "cannot parse value from line: " << line;
    return false;
  }
  return true;
}

bool SplitStringIntoKeyValuePairs(absl::string_view line,
                                  absl::string_view key_value_delimiters,
                                  absl::string_view pair_delimiters,
                                  std::vector<std::pair<std::string, std::string>>* pairs) {
  pairs->clear();
  std::vector<absl::string_view> pieces;
  if (pair_delimiters.empty()) {
    pieces.push_back(line);
  } else {
    pieces = absl::StrSplit(line, absl::ByAnyChar(pair_delimiters), absl::SkipEmpty());
  }
  bool all_ok = true;
  // A piece adds a pair whether or not it parses, and a bad one does not stop the loop. With "="
  // and ";", the line "a=1;b;c=" gives (a, 1), ("", "") and (c, ""), and the result is false.
  for (absl::string_view piece : pieces) {
    std::string key;
    std::vector<std::string> values;
    if (!SplitStringIntoKeyValues(piece, key_value_delimiters, "", &key, &values)) {
      all_ok = false;
    }
    pairs->emplace_back(std::move(key), values.empty() ? std::string() : values[0]);
  }
  return all_ok;
}

bool DictionaryParse(absl::string_view text,
                     absl::FunctionRef<void(absl::string_view key, absl::string_view value)>
                         callback) {
  for (absl::string_view entry : absl::StrSplit(text, ',', absl::SkipEmpty())) {
    // Splitting at each colon makes the count a format check: "a:1" has two parts, "a" one and
    // "a:b:c" three. "a:" passes with an empty value. Entries before a bad one have already
    // reached the callback.
    const std::vector<absl::string_view> parts = absl::StrSplit(entry, ':');
    if (parts.size() != 2) return false;
    callback(parts[0], parts[1]);
  }
  return true;
}

// After a false result, pairs still holds the entries that were parsed before the bad one.
bool DictionaryParse(absl::string_view text,
                     std::vector<std::pair<std::string, std::string>>* pairs) {
  return DictionaryParse(text, [pairs](absl::string_view key, absl::string_view value) {
    pairs->emplace_back(std::string(key), std::string(value));
  });
}

// The null cursor, not an empty token, marks the end: "a,b," with "," gives a, b and an empty
// token, and the cursor becomes null with the third.
std::string SplitOneStringToken(const char** cursor, const char* delimiters) {
  if (*cursor == nullptr) return std::string();
  const char* const start = *cursor;
  const char* end = start + std::strcspn(start, delimiters);
  if (*end == '\0') {
    *cursor = nullptr;
  } else {
    *cursor = end + 1;
  }
  return std::string(start, end - start);
}

bool SplitOneIntToken(const char** cursor, const char* delimiters, int* value) {
  return SplitOneInt32Token(cursor, delimiters, value);
}

bool SplitOneInt32Token(const char** cursor, const char* delimiters, int32_t* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return strto32_adapter(s, end, 0); });
}

bool SplitOneUint32Token(const char** cursor, const char* delimiters, uint32_t* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return strtou32_adapter(s, end, 0); });
}

// Base 0 lets the prefix choose: "0x1F" is 31 and "010" is 8, whereas the decimal variant reads
// "010" as 10.
bool SplitOneInt64Token(const char** cursor, const char* delimiters, int64_t* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return std::strtoll(s, end, 0); });
}

bool SplitOneUint64Token(const char** cursor, const char* delimiters, uint64_t* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return std::strtoull(s, end, 0); });
}

// The parser takes the longest number it can before delimiters are looked at, so "1e3" is 1000
// even when 'e' is a delimiter.
bool SplitOneDoubleToken(const char** cursor, const char* delimiters, double* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return std::strtod(s, end); });
}

bool SplitOneFloatToken(const char** cursor, const char* delimiters, float* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return std::strtof(s, end); });
}

bool SplitOneDecimalIntToken(const char** cursor, const char* delimiters, int* value) {
  return SplitOneDecimalInt32Token(cursor, delimiters, value);
}

bool SplitOneDecimalInt32Token(const char** cursor, const char* delimiters, int32_t* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return strto32_adapter(s, end, 10); });
}

bool SplitOneDecimalUint32Token(const char** cursor, const char* delimiters,
                                uint32_t* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return strtou32_adapter(s, end, 10); });
}

bool SplitOneDecimalInt64Token(const char** cursor, const char* delimiters, int64_t* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return std::strtoll(s, end, 10); });
}

bool SplitOneDecimalUint64Token(const char** cursor, const char* delimiters,
                                uint64_t* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return std::strtoull(s, end, 10); });
}

bool SplitOneHexUint32Token(const char** cursor, const char* delimiters, uint32_t* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return strtou32_adapter(s, end, 16); });
}

// Base 16 accepts an optional 0x, so "ff" and "0xff" both give 255.
bool SplitOneHexUint64Token(const char** cursor, const char* delimiters, uint64_t* value) {
  return SplitOneNumber(cursor, delimiters, value,
                        [](const char* s, char** end) { return std::strtoull(s, end, 16); });
}

bool SplitRange(absl::string_view text, int* from, int* to) {
  const size_t space = std::find_if(text.begin(), text.end(),
                                    [](char c) { return absl::ascii_isspace(c); }) -
                       text.begin();
  // Text from the first whitespace on is ignored: "3-7 rest" reads as "3-7". A leading blank
  // leaves nothing to parse, which succeeds and changes neither output.
  text = text.substr(0, space);
  absl::string_view from_text = text;
  absl::string_view to_text;
  // The first dash is the separator, not a sign: "3-7" sets both ends, "3-" and "3" set just
  // *from, and "-7" sets *to to 7.
  const size_t dash = text.find('-');
  if (dash != absl::string_view::npos) {
    from_text = text.substr(0, dash);
    to_text = text.substr(dash + 1);
  }
  int from_value = 0;
  int to_value = 0;
  // Both sides are parsed before either output is written, so a failure such as "3-x" changes
  // neither. A missing side keeps the caller's value, which can serve as a default.
  if (!from_text.empty() && !absl::SimpleAtoi(from_text, &from_value)) return false;
  if (!to_text.empty() && !absl::SimpleAtoi(to_text, &to_value)) return false;
  if (!from_text.empty()) *from = from_value;
  if (!to_text.empty()) *to = to_value;
  return true;
}

// "10 20 x" stores 10 and 20 and returns " x", blank included, because the failed third parse does
// not move text.
const char* SplitLeadingDec32Values(const char* text, std::vector<int32_t>* values) {
  while (true) {
    char* end = const_cast<char*>(text);
    const long value = std::strtol(text, &end, 10);
    if (end == text) return text;
    // long may be wider than 32 bits, so 3000000000 is clamped to 2147483647. Where long has 32
    // bits, strtol itself stops at the same limits.
    if (value < std::numeric_limits<int32_t>::min()) {
      values->push_back(std::numeric_limits<int32_t>::min());
    } else if (value > std::numeric_limits<int32_t>::max()) {
      values->push_back(std::numeric_limits<int32_t>::max());
    } else {
      values->push_back(static_cast<int32_t>(value));
    }
    text = end;
    // The terminator is not whitespace, so the loop ends there. "1,2" stores 1 and returns ",2".
    if (!absl::ascii_isspace(*text)) return text;
  }
}

const char* SplitLeadingDec64Values(const char* text, std::vector<int64_t>* values) {
  while (true) {
    char* end = const_cast<char*>(text);
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) return text;
    // strtoll already saturates at the limits of its type, so no clamp is needed here.
    values->push_back(value);
    text = end;
    if (!absl::ascii_isspace(*text)) return text;
  }
}

char* SplitStructuredLine(char* line, char delimiter, const char* symbol_pairs,
                          std::vector<char*>* cols) {
  return SplitStructuredCString(line, delimiter, symbol_pairs, false, cols);
}

char* SplitStructuredLineWithEscapes(char* line, char delimiter, const char* symbol_pairs,
                                     std::vector<char*>* cols) {
  return SplitStructuredCString(line, delimiter, symbol_pairs, true, cols);
}

bool SplitStructuredLine(absl::string_view line, char delimiter,
                         absl::string_view symbol_pairs, std::vector<absl::string_view>* cols) {
  return SplitStructuredView(line, delimiter, symbol_pairs, false, cols);
}

bool SplitStructuredLineWithEscapes(absl::string_view line, char delimiter,
                                    absl::string_view symbol_pairs,
                                    std::vector<absl::string_view>* cols) {
  return SplitStructuredView(line, delimiter, symbol_pairs, true, cols);
}

void SplitStringToLines(absl::string_view text, int max_line_length, int max_lines,
                        std::vector<std::string>* lines) {
  // This also protects the cast below, where a negative length would turn into a huge unsigned
  // value.
  if (max_line_length <= 0) return;
  int line_number = 0;
  // Text that fits leaves the loop and is added whole, so the dots appear just when text remains
  // beyond the last allowed line. An empty text gives one empty line.
  while (text.size() > static_cast<size_t>(max_line_length)) {
    ++line_number;
    const bool last_line = max_lines > 0 && line_number == max_lines;
    // Three bytes are reserved for the dots: "abcdefghij" with length 6 and one line gives
    // "abc...".
    const int limit = last_line && max_line_length > 3 ? max_line_length - 3 : max_line_length;
    // "hello world" with length 5 gives "hello", " worl" and "d": the blank that now leads the
    // second line is at offset 0 and is no place to cut.
    const size_t cut = CutPosition(text, max_line_length, limit);
    std::string line(text.substr(0, cut));
    text.remove_prefix(cut);  // the break character starts the next line
    if (last_line) {
      line.append("...");
      lines->push_back(std::move(line));
      return;
    }
    lines->push_back(std::move(line));
  }
  lines->emplace_back(text);
}

void ClipString(std::string* s, int max_length) {
  // A negative max_length means no clipping.
  if (max_length < 0 || s->size() <= static_cast<size_t>(max_length)) return;
  // "abcdefghijkl" clipped to 10 keeps 7 bytes and becomes "abcdefg...". With whitespace in reach
  // the result is shorter: "abcd efghijkl" becomes "abcd...".
  const int limit = max_length > 3 ? max_length - 3 : max_length;
  s->resize(CutPosition(*s, max_length, limit));
  if (max_length > 3) s->append("...");
}

void SplitCSVLineWithDelimiter(char* line, char delimiter, std::vector<char*>* fields) {
  // The delimiter does not count as blank; otherwise a tab-separated line would lose its empty
  // fields when blanks are skipped.
  const auto is_blank = [delimiter](char c) { return c != delimiter && absl::ascii_isspace(c); };
  char* p = line;
  while (true) {
    while (is_blank(*p)) ++p;
    char* const start = p;
    // Quotes have a meaning only in comma-separated lines; with another delimiter they are
    // ordinary bytes.
    if (delimiter == ',' && *p == '"') {
      // Quoted: "" stands for one quote; copy the field down over them.
      char* out = start;
      // From here on p stays ahead of out, so the copy does not overwrite unread text. The field
      // "a""b" ends up as a"b where its opening quote was.
      ++p;
      // Delimiters, blanks and newlines inside the quotes are copied as they are. Without a
      // closing quote the field runs to the end of the line.
      while (*p != '\0') {
        if (*p == '"') {
          if (p[1] != '"') {
            ++p;  // the closing quote
            break;
          }
          ++p;
        }
        *out++ = *p++;
      }
      while (*p != '\0' && *p != delimiter) ++p;  // drop text after the quote
      const bool more = *p == delimiter;
      *out = '\0';
      fields->push_back(start);
      if (!more) return;
      ++p;
      continue;
    }
    while (*p != '\0' && *p != delimiter) ++p;
    // This must be read before the terminator is written, because end can equal p and the write
    // would then erase the delimiter.
    const bool more = *p == delimiter;
    char* end = p;
    while (end > start && is_blank(end[-1])) --end;
    *end = '\0';
    fields->push_back(start);
    // A delimiter at the end of the line starts one more field: "a," gives a and "", and an empty
    // line gives one empty field.
    if (!more) return;
    ++p;
  }
}

void SplitCSVLine(char* line, std::vector<char*>* fields) {
  SplitCSVLineWithDelimiter(line, ',', fields);
}

void SplitCSVLineWithDelimiterForStrings(const std::string& line, char delimiter,
                                         std::vector<std::string>* fields) {
  // The splitter writes into its buffer, so it gets a copy. The pointers refer to that copy and
  // are turned into strings before it goes away. A NUL inside line ends the parse there.
  std::string copy = line;
  std::vector<char*> pointers;
  SplitCSVLineWithDelimiter(copy.data(), delimiter, &pointers);
  for (const char* field : pointers) fields->emplace_back(field);
}

}  // namespace TOLVAx_strings

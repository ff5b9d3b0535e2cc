/*
 * Answers membership and span questions for fixed character classes by running state tables
 * straight over UTF-8 bytes. A code point is first encoded into a small buffer; a string view is
 * first checked to hold its whole first character. Spans go through the Scan overloads, where the
 * table's type selects the one-byte or two-byte scanner and string views are fed in pieces. Macros
 * generate the repeated members, and some classes are written out, among them those with an ASCII
 * shortcut. Scripts come from ICU instead.
 */
#include "util/utf8/unicode/unicodeprops.h"

#include "unicode/uscript.h"
#include "util/utf8/code_points.h"
#include "util/utf8/unicode/rune.h"
#include "util/utf8/unicode/table_lead_length.h"
#include "util/utf8/unicode/text_pieces.h"
#include "util/utf8/unicode/unicodeprops_tables.h"
#include "util/utf8/unicode/utf8statetable.h"

namespace {

using utf8_tables::TableLeadLength;

// Whether the text holds the whole first character its lead byte announces.
inline bool HasWholeFirstChar(absl::string_view text) {
  // E4 announces three bytes, so "\xE4\xB8" fails with 3 <= 2. The bytes after the lead are
  // counted, not checked to be continuation bytes.
  return !text.empty() &&
         static_cast<size_t>(
             TableLeadLength(static_cast<unsigned char>(text[0]))) <=
             text.size();
}

template <typename Table>
bool TableHasProperty(const Table& table, const char* bytes);

template <>
bool TableHasProperty(const UTF8StateMachineObj& table, const char* bytes) {
  return UTF8HasGenericProperty(table, bytes);
}

template <>
bool TableHasProperty(const UTF8StateMachineObj_2& table, const char* bytes) {
  return UTF8HasGenericPropertyTwoByte(table, bytes);
}

// Membership of a code point, encoded by the rune encoder (values above
// U+10FFFF as U+FFFD), looked up directly in the property table.
template <typename Table>
bool CodePointIn(const Table& table, int c) {
  // The encoded length is dropped and no terminator is added, because the look-up needs just the
  // character's own bytes. U+3000, for example, is looked up as E3 80 80.
  char buf[UTFmax];
  const Rune r = c;
  runetochar(buf, &r);
  return TableHasProperty(table, buf);
}

template <typename Table>
bool FirstCharIn(const Table& table, absl::string_view text) {
  // The length check has to stand on the left: && then skips the look-up, which is given no length
  // to stop it at the end of the text.
  return HasWholeFirstChar(text) && TableHasProperty(table, text.data());
}

int Scan(const UTF8StateMachineObj& table, const char* text, int len) {
  // A negative length would turn into a huge size_t in the string_view, so it is answered here as
  // an empty text is.
  if (len <= 0) return 0;
  int consumed = 0;
  // The scanner's return value is dropped: consumed alone gives the span, whether the scan ended
  // at a non-member, an ill-formed character or the end.
  UTF8GenericScan(&table, absl::string_view(text, len), &consumed);
  return consumed;
}

int Scan(const UTF8StateMachineObj_2& table, const char* text, int len) {
  if (len <= 0) return 0;
  int consumed = 0;
  UTF8GenericScanTwoByte(&table, absl::string_view(text, len), &consumed);
  return consumed;
}

// Texts of any length, in pieces.
template <typename Table>
size_t Scan(const Table& table, absl::string_view text) {
  // The three-argument call selects the overloads above. Its cast to int relies on the pieces
  // being small enough for one.
  return utf8_pieces::Span(text, [&table](absl::string_view piece) -> size_t {
    return Scan(table, piece.data(), static_cast<int>(piece.size()));
  });
}

}  // namespace

// Each class: the property built once, and its tests and spans answered
// straight from its tables.
#define TOLVA_CLASS_PROPERTY(Name, prop, scan, scannot)            \
  const UTF8StateTableProperty& UnicodeProps::Name() {              \
    static const UTF8StateTableProperty* const property =          \
        new UTF8StateTableProperty(&prop, &scan, scannot);          \
    return *property;                                               \
  }

// Here scan is the macro parameter, replaced by a table's name, while Scan is the helper; the
// preprocessor tells them apart by case.
#define TOLVA_CLASS_TESTS(Name, prop, scan)                         \
  bool UnicodeProps::IsUTF8##Name(absl::string_view text) {         \
    return FirstCharIn(prop, text);                                 \
  }                                                                 \
  size_t UnicodeProps::SpanUTF8##Name(absl::string_view text) {     \
    return Scan(scan, text);                                        \
  }

// For Letter this defines Letter, IsUTF8Letter, IsLetter, both forms of SpanUTF8Letter and
// SpanUTF8NotLetter; the class must declare them under just these names.
#define TOLVA_CLASS_FULL(Name, prop, scan, scannot)                  \
  TOLVA_CLASS_PROPERTY(Name, prop, scan, &scannot)                   \
  TOLVA_CLASS_TESTS(Name, prop, scan)                                \
  bool UnicodeProps::Is##Name(int c) { return CodePointIn(prop, c); } \
  int UnicodeProps::SpanUTF8##Name(const char* text, int len) {      \
    return Scan(scan, text, len);                                    \
  }                                                                  \
  int UnicodeProps::SpanUTF8Not##Name(const char* text, int len) {   \
    return Scan(scannot, text, len);                                 \
  }

// Without a scan-not table the property gets nullptr and no SpanUTF8Not member is defined.
#define TOLVA_CLASS_CASE(Name, prop, scan)                           \
  TOLVA_CLASS_PROPERTY(Name, prop, scan, nullptr)                    \
  TOLVA_CLASS_TESTS(Name, prop, scan)                                \
  bool UnicodeProps::Is##Name(int c) { return CodePointIn(prop, c); } \
  int UnicodeProps::SpanUTF8##Name(const char* text, int len) {      \
    return Scan(scan, text, len);                                    \
  }

// Whitespace: the ASCII space is answered without a table.
TOLVA_CLASS_PROPERTY(Whitespace, utf8prop_whitespace_obj,
                     utf8scan_whitespace_obj, &utf8scannot_whitespace_obj)

bool UnicodeProps::IsWhitespace(int c) {
  return c == ' ' || CodePointIn(utf8prop_whitespace_obj, c);
}

bool UnicodeProps::IsUTF8Whitespace(absl::string_view text) {
  if (!text.empty() && text[0] == ' ') return true;
  return FirstCharIn(utf8prop_whitespace_obj, text);
}

bool UnicodeProps::IsUTF8Whitespace(const char* text) {
  if (*text == ' ') return true;
  // The look-up stops at a byte that cannot continue the character, so the
  // terminating NUL is never passed.
  return UTF8HasGenericProperty(utf8prop_whitespace_obj, text);
}

int UnicodeProps::SpanUTF8Whitespace(const char* text, int len) {
  return Scan(utf8scan_whitespace_obj, text, len);
}

size_t UnicodeProps::SpanUTF8Whitespace(absl::string_view text) {
  return Scan(utf8scan_whitespace_obj, text);
}

// A result below len does not prove whitespace there: "ab\xFF c" gives 2, as "ab c" does. A caller
// that loops must step over the ill-formed byte itself or make no progress.
int UnicodeProps::SpanUTF8NotWhitespace(const char* text, int len) {
  return Scan(utf8scannot_whitespace_obj, text, len);
}

size_t UnicodeProps::SpanUTF8NotWhitespace(absl::string_view text) {
  return Scan(utf8scannot_whitespace_obj, text);
}

TOLVA_CLASS_FULL(HorizWhitespace, utf8prop_horizwhitespace_obj,
                 utf8scan_horizwhitespace_obj, utf8scannot_horizwhitespace_obj)

int UnicodeProps::SpanUTF8WhitespaceLook(const char* text, int len) {
  return Scan(utf8scan_whitespacelook_obj, text, len);
}

size_t UnicodeProps::SpanUTF8WhitespaceLook(absl::string_view text) {
  return Scan(utf8scan_whitespacelook_obj, text);
}

bool UnicodeProps::IsUTF8PhraseDelimiter(absl::string_view text) {
  if (text.empty()) return false;
  // Plain char may be signed, which would make a lead byte such as E2 negative and send it into
  // the ASCII branch.
  const unsigned char c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return c == '"';
  return FirstCharIn(utf8prop_phrasedelimiter_obj, text);
}

TOLVA_CLASS_FULL(ChineseLetter, utf8prop_chineseletter_obj,
                 utf8scan_chineseletter_obj, utf8scannot_chineseletter_obj)
TOLVA_CLASS_FULL(JapaneseLetter, utf8prop_japaneseletter_obj,
                 utf8scan_japaneseletter_obj, utf8scannot_japaneseletter_obj)
TOLVA_CLASS_FULL(KoreanLetter, utf8prop_koreanletter_obj,
                 utf8scan_koreanletter_obj, utf8scannot_koreanletter_obj)
TOLVA_CLASS_FULL(KoreanSyllable, utf8prop_koreansyllable_obj,
                 utf8scan_koreansyllable_obj, utf8scannot_koreansyllable_obj)
TOLVA_CLASS_FULL(Letter, utf8prop_letter_obj, utf8scan_letter_obj,
                 utf8scannot_letter_obj)

// CJK letters: nothing below 0x80 is one.
TOLVA_CLASS_PROPERTY(CJKLetter, utf8prop_cjkletter_obj, utf8scan_cjkletter_obj,
                     &utf8scannot_cjkletter_obj)

bool UnicodeProps::IsCJKLetter(int c) {
  // Negative values fall under this test too and get false without being encoded.
  return c >= 0x80 && CodePointIn(utf8prop_cjkletter_obj, c);
}

bool UnicodeProps::IsUTF8CJKLetter(absl::string_view text) {
  if (text.empty() || static_cast<unsigned char>(text[0]) < 0x80) return false;
  return FirstCharIn(utf8prop_cjkletter_obj, text);
}

int UnicodeProps::SpanUTF8CJKLetter(const char* text, int len) {
  return Scan(utf8scan_cjkletter_obj, text, len);
}

size_t UnicodeProps::SpanUTF8CJKLetter(absl::string_view text) {
  return Scan(utf8scan_cjkletter_obj, text);
}

int UnicodeProps::SpanUTF8NotCJKLetter(const char* text, int len) {
  return Scan(utf8scannot_cjkletter_obj, text, len);
}

const UTF8StateTableProperty& UnicodeProps::ThaiLetter() {
  // The object is built once, even when first calls race, and is not deleted, so references stay
  // valid through static destruction. The null argument means it has no scan-not table.
  static const UTF8StateTableProperty* const property =
      new UTF8StateTableProperty(&utf8prop_thailetter_obj,
                                 &utf8scan_thailetter_obj, nullptr);
  return *property;
}

TOLVA_CLASS_CASE(Upper, utf8prop_upper_obj, utf8scan_upper_obj)
TOLVA_CLASS_CASE(Lower, utf8prop_lower_obj, utf8scan_lower_obj)
TOLVA_CLASS_CASE(Title, utf8prop_title_obj, utf8scan_title_obj)

bool UnicodeProps::IsUTF8Lower(const char* text) {
  // No length is passed, so the text has to end in a NUL, which stops the look-up inside a cut-off
  // character.
  return UTF8HasGenericProperty(utf8prop_lower_obj, text);
}

UnicodeScript UnicodeProps::GetScriptNum(int c) {
  // A surrogate is settled here because ICU gives it the Unknown script, not Common.
  if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
    return UScript_Common;
  }
  // ICU returns at once when the code already holds a failure, so it has to start at U_ZERO_ERROR.
  UErrorCode error = U_ZERO_ERROR;
  const UScriptCode code = uscript_getScript(c, &error);
  if (U_FAILURE(error)) return UScript_Common;
  return UnicodeScriptFromIcuScriptCode(code);
}

UnicodeScript UnicodeProps::GetUTF8ScriptNum(absl::string_view text) {
  return GetScriptNum(vskicu::FirstCodePoint(text));
}

#undef TOLVA_CLASS_PROPERTY
#undef TOLVA_CLASS_TESTS
#undef TOLVA_CLASS_FULL
#undef TOLVA_CLASS_CASE

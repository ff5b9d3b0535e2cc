#include "i18n/utf8/unicodeset.h"

#include <string>
#include <typeinfo>

#include "absl/strings/str_cat.h"
#include "i18n/utf8/char_properties.h"
#include "unicode/unistr.h"
#include "util/icu/unicode_string_conversions.h"
#include "util/status/status_builder.h"
#include "util/utf8/internal/rune.h"
#include "util/utf8/internal/unicodeprops.h"
#include "util/utf8/internal/unicodeprops_tables.h"

namespace i18n_utils {
namespace {

bool TableHolds(const UTF8StateMachineObj& table, const char* bytes) {
  return UTF8HasGenericProperty(table, bytes);
}

bool TableHolds(const UTF8StateMachineObj_2& table, const char* bytes) {
  return UTF8HasGenericPropertyTwoByte(table, bytes);
}

// Adds every code point whose UTF-8 form the table accepts, as maximal runs.
// Code points are visited in ascending order, which is the order of their
// encodings; the three-byte forms of the surrogates are looked up too.
template <typename Table>
void AddTableMembers(const Table& table, icu::UnicodeSet* set) {
  UChar32 run_start = -1;
  char buf[UTFmax];
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const Rune r = c;
    runetochar(buf, &r);
    const bool in = TableHolds(table, buf);
    if (in && run_start < 0) run_start = c;
    if (!in && run_start >= 0) {
      set->add(run_start, c - 1);
      run_start = -1;
    }
  }
  if (run_start >= 0) set->add(run_start, 0x10FFFF);
}

icu::UnicodeSet FromPattern(const icu::UnicodeString& pattern) {
  UErrorCode error = U_ZERO_ERROR;
  icu::UnicodeSet set(pattern, error);
  if (U_FAILURE(error)) return icu::UnicodeSet();
  return set;
}

// The interchange set: everything but C0 and C1 controls, DEL, surrogates
// and noncharacters, with tab, line feed, form feed and carriage return.
std::string InterchangeValidPattern() {
  std::string pattern = "[[^\\u0000-\\u001F\\u007F-\\u009F\\uD800-\\uDFFF"
                        "\\uFDD0-\\uFDEF";
  for (int plane = 0; plane <= 0x10; ++plane) {
    absl::StrAppend(&pattern, "\\U", absl::Hex(plane << 16 | 0xFFFE, absl::kZeroPad8),
                    "\\U", absl::Hex(plane << 16 | 0xFFFF, absl::kZeroPad8));
  }
  absl::StrAppend(&pattern, "][\\u0009\\u000A\\u000C\\u000D]]");
  return pattern;
}

const UnicodeSet* FromTable(const UTF8StateTableProperty& property) {
  if (property.property_table() != nullptr) {
    return new UnicodeSet(*property.property_table());
  }
  return new UnicodeSet(*property.property_table_2());
}

}  // namespace

UnicodeSet::UnicodeSet(const char16_t* pattern)
    : set_(FromPattern(icu::UnicodeString(pattern))) {
  set_.freeze();
}

UnicodeSet::UnicodeSet(absl::string_view pattern)
    : set_(FromPattern(UnicodeStringFromStringPiece(pattern))) {
  set_.freeze();
}

UnicodeSet::UnicodeSet(const icu::UnicodeSet& set) : set_(set) {
  set_.freeze();
}

UnicodeSet::UnicodeSet(const UTF8StateMachineObj& property_table) {
  AddTableMembers(property_table, &set_);
  set_.freeze();
}

UnicodeSet::UnicodeSet(const UTF8StateMachineObj_2& property_table) {
  AddTableMembers(property_table, &set_);
  set_.freeze();
}

UnicodeSet::UnicodeSet(const UnicodeSet& other) : set_(other.set_) {
  set_.freeze();
}

UnicodeSet::~UnicodeSet() = default;

absl::StatusOr<UnicodeSet> UnicodeSet::UnionOf(
    std::initializer_list<const UnicodeProperty*> properties) {
  icu::UnicodeSet all;
  for (const UnicodeProperty* p : properties) {
    if (p == nullptr) {
      return util::InvalidArgumentErrorBuilder() << "null property not allowed";
    }
    if (const auto* set = dynamic_cast<const UnicodeSet*>(p)) {
      all.addAll(set->set_);
    } else if (const auto* chars = dynamic_cast<const CharProperty*>(p)) {
      for (int c = chars->NextElementAfter(-1); c >= 0;
           c = chars->NextElementAfter(c)) {
        all.add(c);
      }
    } else if (typeid(*p) == typeid(UTF8StateTableProperty)) {
      const auto* table = static_cast<const UTF8StateTableProperty*>(p);
      if (table->property_table() != nullptr) {
        AddTableMembers(*table->property_table(), &all);
      } else {
        AddTableMembers(*table->property_table_2(), &all);
      }
    } else {
      return util::InvalidArgumentErrorBuilder()
             << "unsupported UnicodeProperty subclass";
    }
  }
  return UnicodeSet(all);
}

bool UnicodeSet::HoldsFor(int c) const { return set_.contains(c); }

int UnicodeSet::Span(const char* text, int len) const {
  if (len <= 0) return 0;
  return set_.spanUTF8(text, len, USET_SPAN_SIMPLE);
}

int UnicodeSet::BackSpan(const char* text, int len) const {
  if (len <= 0) return 0;
  return len - set_.spanBackUTF8(text, len, USET_SPAN_SIMPLE);
}

int UnicodeSet::SpanNot(const char* text, int len) const {
  if (len <= 0) return 0;
  return set_.spanUTF8(text, len, USET_SPAN_NOT_CONTAINED);
}

// Named sets, each built once and kept for the life of the process.
#define TOLVA_TABLE_SET(Name)                                          \
  const UnicodeSet& Name() {                                           \
    static const UnicodeSet* const set = FromTable(UnicodeProps::Name()); \
    return *set;                                                       \
  }

TOLVA_TABLE_SET(Whitespace)
TOLVA_TABLE_SET(HorizWhitespace)
TOLVA_TABLE_SET(ChineseLetter)
TOLVA_TABLE_SET(JapaneseLetter)
TOLVA_TABLE_SET(KoreanLetter)
TOLVA_TABLE_SET(CJKLetter)
TOLVA_TABLE_SET(KoreanSyllable)
TOLVA_TABLE_SET(ThaiLetter)
TOLVA_TABLE_SET(Letter)
TOLVA_TABLE_SET(Upper)
TOLVA_TABLE_SET(Lower)
TOLVA_TABLE_SET(Title)

#define TOLVA_PATTERN_SET(Name, pattern)                               \
  const UnicodeSet& Name() {                                           \
    static const UnicodeSet* const set = new UnicodeSet(pattern);      \
    return *set;                                                       \
  }

TOLVA_PATTERN_SET(InterchangeValid, absl::string_view(InterchangeValidPattern()))
TOLVA_PATTERN_SET(Digit, absl::string_view("[:Nd:]"))
TOLVA_PATTERN_SET(CyrillicLetter, absl::string_view("[[:Cyrl:]&[[:L:][:M:][:N:]]]"))
TOLVA_PATTERN_SET(KhmerLetter, absl::string_view("[[:Khmer:]&[[:L:][:M:][:N:]]]"))
TOLVA_PATTERN_SET(LaoLetter, absl::string_view("[[:Lao:]&[[:L:][:M:][:N:]]]"))
TOLVA_PATTERN_SET(MyanmarLetter,
                  absl::string_view("[[:Myanmar:]&[[:L:][:M:][:N:]]]"))
TOLVA_PATTERN_SET(ArabicLetter,
                  absl::string_view("[[:scx=arab:]&[[:L:][:M:][:N:]]]"))
TOLVA_PATTERN_SET(TibetanLetter,
                  absl::string_view("[[:Tibetan:]&[[:L:][:M:][:N:]][\\u0F0B\\u0F0C]]"))

#undef TOLVA_TABLE_SET
#undef TOLVA_PATTERN_SET

}  // namespace i18n_utils

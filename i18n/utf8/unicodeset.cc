/*
 * Turns Unicode properties into ICU sets and answers membership and span queries from them. A set
 * is built from a pattern, from a UTF-8 state table or as the union of several properties, and is
 * frozen by the constructor before anyone can query it. State tables are walked along their byte
 * transitions, so that large uniform blocks go in as single ranges. The named sets at the end are
 * built on first use through the same constructors.
 */
#include "i18n/utf8/unicodeset.h"

#include <string>
#include <typeinfo>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "i18n/utf8/char_properties.h"
#include "unicode/unistr.h"
#include "util/icu/unicode_string_conversions.h"
#include "util/status/status_builder.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unicodeprops_tables.h"

namespace i18n_utils {
namespace {

// Adds every code point whose UTF-8 form the table accepts, as maximal runs,
// by walking the table's rows instead of testing each of the 1.1M code
// points: below one row, all continuations share the row's verdict when the
// subtree is uniform, and such a subtree is added as one range. The forms
// walked are those runetochar gives, surrogates included.
template <typename Table>
class TableWalk {
 public:
  // `rows_` starts at the row of state0, and state numbers are offsets from there. The table is
  // held by reference and must outlive the walk.
  explicit TableWalk(const Table& table)
      : table_(table), rows_(&table.state_table[table.state0]) {}

  // Goes through the lead bytes in code point order. C0 and C1 are left out because they could
  // only begin overlong forms of ASCII.
  void AddTo(icu::UnicodeSet* set) {
    for (UChar32 c = 0; c < 0x80; ++c) {
      if (rows_[c] != 0) set->add(c);
    }
    for (uint32_t lead = 0xC2; lead <= 0xDF; ++lead) {
      // The lead's low five bits become bits 6 and up: C3 gives base 0xC0, and its one
      // continuation byte covers U+00C0 to U+00FF.
      Add(rows_[lead], 1, static_cast<UChar32>(lead & 0x1F) << 6, set);
    }
    for (uint32_t lead = 0xE0; lead <= 0xEF; ++lead) {
      // After E0 a second byte below A0 would be an overlong form of a code point under U+0800. E3
      // 81 gives 3 << 12 | 1 << 6 = 0x3040, the base of 64 code points.
      const uint32_t low = lead == 0xE0 ? 0xA0 : 0x80;
      for (uint32_t second = low; second <= 0xBF; ++second) {
        Add(Next(rows_[lead], second), 1,
            static_cast<UChar32>((lead & 0x0F) << 12 | (second & 0x3F) << 6), set);
      }
    }
    for (uint32_t lead = 0xF0; lead <= 0xF4; ++lead) {
      // After F0 a second byte below 90 would be overlong, and after F4 one above 8F would pass
      // U+10FFFF. Two continuation bytes remain, so each call covers 4096 code points: F0 9F
      // stands for U+1F000 to U+1FFFF.
      const uint32_t low = lead == 0xF0 ? 0x90 : 0x80;
      const uint32_t high = lead == 0xF4 ? 0x8F : 0xBF;
      for (uint32_t second = low; second <= high; ++second) {
        Add(Next(rows_[lead], second), 2,
            static_cast<UChar32>((lead & 0x07) << 18 | (second & 0x3F) << 12), set);
      }
    }
  }

 private:
  static constexpr int kUniformIn = 1;
  static constexpr int kUniformOut = 0;
  static constexpr int kMixed = -1;

  // The shift turns a state number into its row's offset, and the whole byte, high bit included,
  // is the column.
  uint32_t Next(uint32_t state, uint32_t byte) const {
    return rows_[(state << table_.entry_shift) + byte];
  }

  // The verdict shared by every code point below `state` with `rest`
  // continuation bytes to go, or kMixed.
  int Verdict(uint32_t state, int rest) {
    // With no bytes to go, `state` is the table's final entry, and nonzero means accepted.
    if (rest == 0) return state != 0 ? kUniformIn : kUniformOut;
    // The same state can be met with different numbers of bytes to go, so both are in the key. The
    // callers start with 1 or 2, which fits the low two bits: state 5 with 2 to go gives 22.
    const uint64_t key = uint64_t{state} << 2 | static_cast<uint64_t>(rest);
    auto [it, added] = verdicts_.try_emplace(key, kMixed);
    if (!added) return it->second;
    int verdict = Verdict(Next(state, 0x80), rest - 1);
    // One differing or mixed child settles the answer, so the loop stops there.
    for (uint32_t byte = 0x81; byte <= 0xBF && verdict != kMixed; ++byte) {
      if (Verdict(Next(state, byte), rest - 1) != verdict) verdict = kMixed;
    }
    // Looked up anew instead of written through `it`: the recursive calls insert into the
    // flat_hash_map, which may rehash and invalidate the iterator.
    verdicts_[key] = verdict;
    return verdict;
  }

  // Adds the accepted code points among the 64^rest that start at `base`. The recursion ends
  // because a verdict with `rest` 0 is never mixed, and there the range is the single code point
  // `base`.
  void Add(uint32_t state, int rest, UChar32 base, icu::UnicodeSet* set) {
    const int verdict = Verdict(state, rest);
    if (verdict == kUniformOut) return;
    if (verdict == kUniformIn) {
      // With `rest` 2 and base 0x1F000 the range ends at 0x1F000 + 4096 - 1 = 0x1FFFF.
      set->add(base, base + (UChar32{1} << (6 * rest)) - 1);
      return;
    }
    for (uint32_t byte = 0x80; byte <= 0xBF; ++byte) {
      // Each continuation byte supplies the next six bits: 98 under base 0x1F000 with `rest` 2
      // adds 0x18 << 6 and gives 0x1F600.
      Add(Next(state, byte), rest - 1,
          base | static_cast<UChar32>(byte & 0x3F) << (6 * (rest - 1)), set);
    }
  }

  const Table& table_;
  const decltype(Table::state_table) rows_;
  // Verdicts hold for one table only, so the cache lives and dies with the walk.
  absl::flat_hash_map<uint64_t, int> verdicts_;
};

template <typename Table>
void AddTableMembers(const Table& table, icu::UnicodeSet* set) {
  TableWalk<Table>(table).AddTo(set);
}

icu::UnicodeSet FromPattern(const icu::UnicodeString& pattern) {
  UErrorCode error = U_ZERO_ERROR;
  icu::UnicodeSet set(pattern, error);
  // A pattern that ICU rejects gives an empty set, and the caller gets no error.
  if (U_FAILURE(error)) return icu::UnicodeSet();
  return set;
}

// The interchange set: everything but C0 and C1 controls, DEL, surrogates
// and noncharacters, with tab, line feed, form feed and carriage return.
std::string InterchangeValidPattern() {
  // The pattern is a union of two sets: the first excludes all the controls, the second brings
  // four of them back.
  std::string pattern = "[[^\\u0000-\\u001F\\u007F-\\u009F\\uD800-\\uDFFF"
                        "\\uFDD0-\\uFDEF";
  for (int plane = 0; plane <= 0x10; ++plane) {
    // The last two code points of every plane are noncharacters; plane 1 gives 1FFFE and 1FFFF. \U
    // takes exactly eight hex digits, hence the zero padding.
    absl::StrAppend(&pattern, "\\U", absl::Hex(plane << 16 | 0xFFFE, absl::kZeroPad8),
                    "\\U", absl::Hex(plane << 16 | 0xFFFF, absl::kZeroPad8));
  }
  absl::StrAppend(&pattern, "][\\u0009\\u000A\\u000C\\u000D]]");
  return pattern;
}

// Uses whichever of the two table kinds the property carries. The caller owns the new set.
const UnicodeSet* FromTable(const UTF8StateTableProperty& property) {
  if (property.property_table() != nullptr) {
    return new UnicodeSet(*property.property_table());
  }
  return new UnicodeSet(*property.property_table_2());
}

}  // namespace

UnicodeSet::UnicodeSet(const char16_t* pattern)
    : set_(FromPattern(icu::UnicodeString(pattern))) {
  // A frozen ICU set may be read from several threads at once and ignores later changes, so every
  // constructor fills the set first and freezes it last.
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
  // Must come before freeze(), after which adding to the set has no effect.
  AddTableMembers(property_table, &set_);
  set_.freeze();
}

UnicodeSet::UnicodeSet(const UTF8StateMachineObj_2& property_table) {
  AddTableMembers(property_table, &set_);
  set_.freeze();
}

UnicodeSet::UnicodeSet(const UnicodeSet& other) : set_(other.set_) {
  // Freezing a set that is already frozen does nothing, so this holds whatever state the copy
  // arrives in.
  set_.freeze();
}

UnicodeSet::~UnicodeSet() = default;

// The first null or unsupported property ends the call with an error, and what was gathered until
// then is dropped. An empty list gives an empty set.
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
      // Starting after -1 lets code point 0 be found; a negative result ends the walk.
      for (int c = chars->NextElementAfter(-1); c >= 0;
           c = chars->NextElementAfter(c)) {
        all.add(c);
      }
    } else if (typeid(*p) == typeid(UTF8StateTableProperty)) {
      // The typeid test wants the exact class: an object of a class derived from it goes to the
      // error below, as its answers need not come from the tables alone.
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
  // `all` stays unfrozen while it grows; this constructor copies and freezes it.
  return UnicodeSet(all);
}

bool UnicodeSet::HoldsFor(int c) const { return set_.contains(c); }

int UnicodeSet::Span(const char* text, int len) const {
  // ICU takes a negative length to mean a NUL-terminated string, so it must not get through.
  if (len <= 0) return 0;
  return set_.spanUTF8(text, len, USET_SPAN_SIMPLE);
}

int UnicodeSet::BackSpan(const char* text, int len) const {
  if (len <= 0) return 0;
  // spanBackUTF8 returns where the trailing run starts, while callers want its length: for "ab  "
  // and a whitespace set that is 4 - 2 = 2.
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

// The first call of each function pays for building its set, and C++ makes concurrent first calls
// wait for it. The sets are not destroyed, so references to them stay valid during static
// destruction. In the script patterns further down, the intersection with letters, marks and
// numbers leaves out the script's punctuation and symbols.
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

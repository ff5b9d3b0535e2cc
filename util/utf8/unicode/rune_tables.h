// Sorted code-point tables behind the rune class and case functions,
// generated from Unicode 15.1 data by tools/gen/gen_utf8_tables.
#ifndef UTIL_UTF8_UNICODE_RUNE_TABLES_H_
#define UTIL_UTF8_UNICODE_RUNE_TABLES_H_

#include <cstdint>

namespace utf8_rune_internal {

// first..last; in an alternating span only every second code point from
// first belongs. delta is the distance to the mapped code point.
struct RuneSpan {
  int32_t first;
  int32_t last;
  int32_t delta;
};

struct RuneSingle {
  int32_t rune;
  int32_t delta;
};

// Spans of each kind are sorted and hold no member of another entry.
struct RuneTable {
  const RuneSpan* ranges;
  int num_ranges;
  const RuneSpan* alternating;
  int num_alternating;
  const RuneSingle* singles;
  int num_singles;
};

extern const RuneTable kAlphaTable;        // letters (L)
extern const RuneTable kDigitTable;        // decimal digits (Nd)
extern const RuneTable kSpaceTable;        // White_Space
extern const RuneTable kIdeographicTable;  // Ideographic
extern const RuneTable kUpperTable;        // Lu
extern const RuneTable kLowerTable;        // Ll
extern const RuneTable kTitleTable;        // Lt
extern const RuneTable kToupperTable;      // simple uppercase mapping
extern const RuneTable kTolowerTable;      // simple lowercase mapping
extern const RuneTable kTotitleTable;      // simple titlecase mapping

// Whether `rune` is in the table, searching each kind by halving; `*delta`
// receives its entry's delta.
bool LookupRune(const RuneTable& table, int32_t rune, int32_t* delta);

}  // namespace utf8_rune_internal

#endif  // UTIL_UTF8_UNICODE_RUNE_TABLES_H_

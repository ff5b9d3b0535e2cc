// Byte-driven UTF-8 state machines: the table format and its walks.
//
// A table is a constant array of rows. Walking UTF-8 text costs one look-up
// per byte and no decoding: the entry reached at a character's last byte
// continues the walk, stops it with an exit code, or names a replacement.
//
//   int consumed;
//   int e = UTF8GenericScan(&utf8acceptinterchange_obj, text, &consumed);
//   // e == kExitOK: all of text passed; otherwise text[consumed] stopped it.
//
// Scan tables (row shift 8) check the UTF-8 structure themselves. Conversion
// and property tables with row shift 6 may only be walked over structurally
// valid text; their callers validate and repair first.
#ifndef UTIL_UTF8_UNICODE_UTF8STATETABLE_H_
#define UTIL_UTF8_UNICODE_UTF8STATETABLE_H_

#include <cstdint>

#include "absl/strings/string_view.h"

class OffsetMap;

// One replacement text of a conversion table.
struct RemapEntry {
  // Low 7 bits: output bytes to remove. High bit: a next-row byte (two in
  // two-byte tables, high first) follows the text in the remap string.
  uint8_t delete_bytes;
  // Low 7 bits: length of the text. High bit: the next entry holds the
  // replacement to use for markup text.
  uint8_t add_bytes;
  // Offset of the text in the remap string.
  uint16_t bytes_offset;
};

// A state table with one-byte entries.
struct UTF8StateMachineObj {
  uint32_t state0;       // first entry of the start row
  uint32_t state0_size;  // entries from state0 that form the start region
  uint32_t total_size;   // entries in state_table
  int max_expand;        // 12 for conversion tables, else 0 (not read)
  int entry_shift;       // log2 of the row width
  int bytes_per_entry;   // 1
  uint32_t losub;        // fast skip: four copies of the low bound L
  uint32_t hiadd;        // fast skip: four copies of the high addend H
  const uint8_t* state_table;
  const RemapEntry* remap_base;
  const uint8_t* remap_string;
  const uint8_t* fast_state;  // 256 flags: non-zero stops the fast skip
};

// A state table with two-byte entries; exits are 0x8000 + (code - 240).
struct UTF8StateMachineObj_2 {
  uint32_t state0;
  uint32_t state0_size;
  uint32_t total_size;
  int max_expand;
  int entry_shift;
  int bytes_per_entry;  // 2
  uint32_t losub;
  uint32_t hiadd;
  const uint16_t* state_table;
  const RemapEntry* remap_base;
  const uint8_t* remap_string;
  const uint8_t* fast_state;
};

// Exit codes, as the walks return them.
enum ExitReason {
  kExitDstSpaceFull = 239,      // output space exhausted (never stored)
  kExitIllegalStructure = 240,  // the byte cannot continue valid UTF-8 here
  kExitOK = 241,                // the text ended at a character boundary
  kExitReject = 242,            // a well-formed character the table rejects
  kExitReplace1 = 243,          // replace the last output byte
  kExitReplace2 = 244,          // replace the last two output bytes
  kExitReplace3 = 245,          // replace the last three output bytes
  kExitReplace21 = 246,         // two bytes become one
  kExitReplace31 = 247,         // three bytes become one
  kExitReplace32 = 248,         // three bytes become two
  kExitReplaceOffset1 = 249,    // replace by remap entry (8-bit index)
  kExitReplaceOffset2 = 250,    // replace by remap entry (16-bit index)
  kExitReplace1S0 = 251,        // replace the last byte, back to the start row
  kExitSpecial = 252,           // remap, then compose a voiced sound mark
  kExitDoAgain = 253,           // back to the caller's loop at this byte
};

// The same exits as stored in two-byte tables.
enum ExitReason_2 {
  kExitDstSpaceFull_2 = 0x7FFF,
  kExitIllegalStructure_2 = 0x8000,
  kExitOK_2,
  kExitReject_2,
  kExitReplace1_2,
  kExitReplace2_2,
  kExitReplace3_2,
  kExitReplace21_2,
  kExitReplace31_2,
  kExitReplace32_2,
  kExitReplaceOffset1_2,
  kExitReplaceOffset2_2,
  kExitReplace1S0_2,
  kExitSpecial_2,
  kExitDoAgain_2,
};

// The walks count bytes in int: callers hand longer texts over in pieces
// (util/utf8/unicode/text_pieces.h).

// Walks `str` until an exit or its end. Returns the exit code: kExitOK at the
// end, kExitIllegalStructure when the text ends inside a character. Sets
// `*bytes_consumed` to the offset of the first byte of the character that
// caused the exit (the whole length for kExitOK). ASCII runs are skipped
// eight bytes at a time.
int UTF8GenericScan(const UTF8StateMachineObj* st, absl::string_view str,
                    int* bytes_consumed);

// For two-byte property tables: stops at the first character whose value is
// non-zero and returns kExitOK with its offset (the whole length when none
// stops it). A lead byte whose sequence does not fit, or is not followed by
// continuation bytes, a continuation byte or F8..FF as lead ends the scan
// with kExitIllegalStructure at that character.
int UTF8GenericScanTwoByte(const UTF8StateMachineObj_2* st,
                           absl::string_view str, int* bytes_consumed);

// Whether the first character of `src` has a non-zero value. Reads the
// character's bytes as its lead byte announces them, but stops (false) at a
// byte that cannot continue it, so a terminating NUL is never passed.
bool UTF8HasGenericProperty(const UTF8StateMachineObj& st, const char* src);
bool UTF8HasGenericPropertyTwoByte(const UTF8StateMachineObj_2& st,
                                   const char* src);

// The value of the character at `*src`; advances `*src` and decreases `*len`
// by its length. With `*len` <= 0 returns 0 and moves nothing. A lead byte
// whose sequence does not fit in `*len`, a continuation byte or F8..FF as
// lead advance one byte and return 0.
uint8_t UTF8GenericProperty(const UTF8StateMachineObj* st,
                            const unsigned char** src, int* len);
uint16_t UTF8GenericPropertyTwoByte(const UTF8StateMachineObj_2* st,
                                    const unsigned char** src, int* len);
// As UTF8GenericProperty for one-byte tables with more rows than a byte can
// number: the row reached from a three-byte lead (or from the second byte of
// a four-byte character) is a base at (row << (shift + 4)).
uint8_t UTF8GenericPropertyBigOneByte(const UTF8StateMachineObj* st,
                                      const unsigned char** src, int* len);

// Copies `src` to `dst` while walking it, applying the table's replacements,
// and repeats while the walk returns kExitDoAgain. Returns the last exit:
// kExitOK when all of src was converted, kExitDstSpaceFull when the output
// ran out (resume at *bytes_consumed with a larger buffer), else the exit
// that stopped it. The counts exclude the character being processed. Edits
// are recorded in `map` when it is not null. `is_plain_text` false selects
// the markup form of replacements that have one.
int UTF8GenericReplace(const UTF8StateMachineObj* st, absl::string_view src,
                       char* dst, int dst_len, bool is_plain_text,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, OffsetMap* map);
int UTF8GenericReplaceTwoByte(const UTF8StateMachineObj_2* st,
                              absl::string_view src, char* dst, int dst_len,
                              bool is_plain_text, int* bytes_consumed,
                              int* bytes_filled, int* chars_changed,
                              OffsetMap* map);

namespace utf8statetable_internal {

// One call of the replace walk (no repetition on kExitDoAgain), for drivers
// that run their own loop.
int UTF8GenericReplaceOnce(const UTF8StateMachineObj* st,
                           absl::string_view src, char* dst, int dst_len,
                           bool is_plain_text, int* bytes_consumed,
                           int* bytes_filled, int* chars_changed,
                           OffsetMap* map);

}  // namespace utf8statetable_internal

#endif  // UTIL_UTF8_UNICODE_UTF8STATETABLE_H_

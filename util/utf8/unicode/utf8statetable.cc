/*
 * Walks UTF-8 text through precomputed state tables to scan it, look up a property of a character,
 * or copy it with replacements. A table entry below the first exit code is the number of the next
 * state, whose row starts that many shifted steps after state 0; an entry at or above it ends the
 * walk with a reason. Rows within state0_size of state 0 mean the walk is between characters, and
 * this is how truncated text is noticed. The public replace functions repeat a single pass while
 * it reports kExitDoAgain, add up its counts, and pass along an optional OffsetMap that records
 * length changes.
 */
#include "util/utf8/unicode/utf8statetable.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "absl/log/check.h"
#include "util/utf8/unicode/lead_byte.h"
#include "util/utf8/unicode/offsetmap.h"

namespace {

// Copying through memcpy permits a load from any address, which a cast to a 32-bit pointer would
// not.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof(v));
  return v;
}

// Length that a lead byte announces; 0 for continuation bytes and F8..FF.
inline int LeadLength(uint8_t c) {
  if (c < 0x80) return 1;
  // Only the bit pattern is judged: C0 and C1 count as 2 and F5..F7 as 4, although no valid
  // character starts with them. Turning those down is left to the tables.
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 0;
}

// From the byte at `p` (which caused an exit inside a character, or the end
// of the text), back to the first byte of that character, never before `begin`.
inline const uint8_t* BackToCharStart(const uint8_t* begin, const uint8_t* p) {
  // The first step back is unconditional because p is one past the bytes in question. For 61 E3 81
  // with p at offset 3 it moves to 81, then the loop moves to E3 at offset 1 and stops.
  if (p > begin) --p;
  while (p > begin && UniLib::IsTrailByte(*p)) --p;
  return p;
}

// ReplaceOnce takes one of these two structs as T and so shares a single walk between tables with
// 8-bit and 16-bit entries.
struct OneByteTable {
  using Obj = UTF8StateMachineObj;
  using Entry = uint8_t;
  static bool IsExit(uint32_t e) { return e >= kExitIllegalStructure; }
  static int Code(uint32_t e) { return static_cast<int>(e); }
  // Reads the state number that a remap may store directly behind its replacement text.
  static uint32_t NextState(const uint8_t* p) { return p[0]; }
  static constexpr int kNextStateBytes = 1;
};

struct TwoByteTable {
  using Obj = UTF8StateMachineObj_2;
  using Entry = uint16_t;
  static bool IsExit(uint32_t e) { return e >= kExitIllegalStructure_2; }
  static int Code(uint32_t e) {
    // Shifts two-byte exit codes onto the one-byte numbering so that one switch can serve both
    // tables. This needs the exits used in the tables to keep the same order and spacing in both
    // lists.
    return static_cast<int>(e) - kExitIllegalStructure_2 + kExitIllegalStructure;
  }
  // A 16-bit state is stored high byte first, whatever the byte order of the machine.
  static uint32_t NextState(const uint8_t* p) { return (p[0] << 8) | p[1]; }
  static constexpr int kNextStateBytes = 2;
};

template <typename Obj>
uint32_t PropertyOf(const Obj* st, const unsigned char** src, int* len) {
  // Looks up the character at *src and moves *src and *len past it. Trail bytes are used as table
  // indexes without being checked, so callers with unverified text have to test them first.
  if (*len <= 0) return 0;
  const unsigned char* s = *src;
  const int n = LeadLength(s[0]);
  // This test comes before any trail byte is read. A stray or cut-off lead costs one byte, so a
  // caller's loop still advances, but the 0 returned looks the same as a property value of 0.
  if (n == 0 || n > *len) {
    *src += 1;
    *len -= 1;
    return 0;
  }
  const auto* tbl0 = &st->state_table[st->state0];
  uint32_t e = tbl0[s[0]];
  // The byte is added unmasked: with a shift of 6, trail byte 0x81 adds 129, which is two rows and
  // one entry. State numbers in the table have to allow for that offset. The entry read for the
  // last byte is the property itself.
  for (int i = 1; i < n; ++i) e = tbl0[(e << st->entry_shift) + s[i]];
  *src += n;
  *len -= n;
  return e;
}

template <typename Obj>
bool HasProperty(const Obj& st, const char* src) {
  // No length is passed, so at least one byte must be readable. A terminating NUL is enough to
  // stop the walk, since it is not a trail byte.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  int n = LeadLength(s[0]);
  // A first byte that announces no length is walked as if it led four bytes; unless three trail
  // bytes follow, the answer is false.
  if (n == 0) n = 4;
  const auto* tbl0 = &st.state_table[st.state0];
  uint32_t e = tbl0[s[0]];
  for (int i = 1; i < n; ++i) {
    // A cut-off character ends here: the byte after it is not read.
    if (!UniLib::IsTrailByte(s[i])) return false;
    e = tbl0[(e << st.entry_shift) + s[i]];
  }
  return e != 0;
}

// One pass of the replace walk. Returns one-byte exit numbering.
template <typename T>
int ReplaceOnce(const typename T::Obj* st, absl::string_view istr, char* ostr,
                int ostr_len, bool is_plain_text, int* bytes_consumed,
                int* bytes_filled, int* chars_changed, OffsetMap* map) {
  using Entry = typename T::Entry;
  *bytes_consumed = 0;
  *bytes_filled = 0;
  *chars_changed = 0;
  // Room for the whole input is demanded up front. That lets the loop copy bytes without testing
  // the output limit, and only replacements that may grow the text have to check it again. The
  // negative case is tested first because the cast would turn it into a huge size.
  if (ostr_len < 0 || static_cast<size_t>(ostr_len) < istr.size()) {
    return kExitDstSpaceFull;
  }
  const uint8_t* const isrc = reinterpret_cast<const uint8_t*>(istr.data());
  const uint8_t* const srclimit = isrc + istr.size();
  uint8_t* const idst = reinterpret_cast<uint8_t*>(ostr);
  uint8_t* const dstlimit = idst + ostr_len;
  const Entry* const tbl0 = &st->state_table[st->state0];
  const int eshift = st->entry_shift;
  const ptrdiff_t start_region = st->state0_size;

  const uint8_t* src = isrc;
  uint8_t* dst = idst;
  const Entry* tbl = tbl0;
  // First bytes of the character being walked, in source and output.
  const uint8_t* char_src = src;
  // These two pointers are the rollback point: when the walk stops inside a character, the counts
  // are taken from here, so a partial character is neither consumed nor output.
  uint8_t* char_dst = dst;
  // Source bytes before src_lll are already recorded in the map.
  const uint8_t* src_lll = isrc;
  int changed = 0;
  int e = kExitOK;

  // True when the state is one between characters; rows in this region are 256 entries wide.
  auto in_start_region = [&](const Entry* t) { return t - tbl0 < start_region; };
  auto record_unchanged_to = [&](const uint8_t* upto) {
    // Unchanged bytes are gathered into one run and written only when an edit or the end of the
    // pass comes. src_lll never moves back, so no source byte is recorded twice.
    if (map != nullptr && upto > src_lll) map->AddUnchanged(upto - src_lll);
    if (upto > src_lll) src_lll = upto;
  };
  // A deletion of the last n source bytes walked.
  auto record_delete = [&](int n) {
    if (map == nullptr) return;
    // Limits the deletion to source bytes that are not in the map yet; earlier ones have already
    // been accounted for.
    n = static_cast<int>(std::min<ptrdiff_t>(n, src - src_lll));
    record_unchanged_to(src - n);
    map->AddReplace(n, 0);
    src_lll = src;
  };
  auto record_insert = [&](int n) {
    if (map == nullptr) return;
    // Everything consumed so far goes in first, which places the insertion at the current source
    // position.
    record_unchanged_to(src);
    map->AddReplace(0, n);
  };

  while (src < srclimit) {
    if (in_start_region(tbl)) {
      char_src = src;
      char_dst = dst;
    }
    // The byte is copied before its entry is examined, so the cases below find it at dst[-1] and
    // patch the output in place.
    const uint8_t c = *src++;
    *dst++ = c;
    const uint32_t entry = tbl[c];
    if (!T::IsExit(entry)) {
      tbl = &tbl0[entry << eshift];
      continue;
    }
    e = T::Code(entry);
    // Bytes of this character already in the output; patches never reach
    // further back, whatever the table says.
    const ptrdiff_t written = dst - char_dst;
    switch (e) {
      case kExitReplace3:
      case kExitReplace2:
      case kExitReplace1: {
        // The three codes are consecutive, so their distance gives the number of bytes to
        // overwrite, from 1 to 3.
        const int n = e - kExitReplace1 + 1;
        if (written < n) {
          e = kExitIllegalStructure;
          goto stop;
        }
        // The new bytes sit in the rows after the current one, in the same column c. Row k belongs
        // to dst[-k], so for n = 2 row 2 holds the first byte and row 1 the last. The length does
        // not change and the map needs no entry.
        for (int k = n; k >= 1; --k) dst[-k] = tbl[c + (k << eshift)];
        break;
      }
      case kExitReplace21:
        if (written < 2) {
          e = kExitIllegalStructure;
          goto stop;
        }
        // Two bytes become one: the last is dropped, and after the step back dst[-1] is the place
        // of the first, which is overwritten.
        record_delete(1);
        --dst;
        dst[-1] = tbl[c + (1 << eshift)];
        break;
      case kExitReplace31:
        if (written < 3) {
          e = kExitIllegalStructure;
          goto stop;
        }
        // Three bytes become one, so after moving back by two dst[-1] is where the lead byte was.
        record_delete(2);
        dst -= 2;
        dst[-1] = tbl[c + (1 << eshift)];
        break;
      case kExitReplace32:
        if (written < 3) {
          e = kExitIllegalStructure;
          goto stop;
        }
        record_delete(1);
        // Three bytes become two. The first is patched while it is still at dst[-3]; after the
        // step back dst[-1] is the second.
        dst[-3] = tbl[c + (2 << eshift)];
        --dst;
        dst[-1] = tbl[c + (1 << eshift)];
        break;
      case kExitReplace1S0:
        // Used in 256-wide rows, so the replacement is one full row further on. No length test is
        // needed, as the byte was copied just above.
        dst[-1] = tbl[c + 256];
        break;
      case kExitReplaceOffset1:
      case kExitReplaceOffset2:
      case kExitSpecial: {
        uint32_t index;
        // Finds the remap entry number: the low byte comes from the next row and, for
        // kExitReplaceOffset2, the high byte from the row after it. Rows are 256 apart in the
        // start region and 1 << eshift apart elsewhere.
        if (in_start_region(tbl)) {
          index = tbl[c + 256];
          if (e == kExitReplaceOffset2) index |= tbl[c + 512] << 8;
        } else {
          index = tbl[c + (1 << eshift)];
          if (e == kExitReplaceOffset2) index |= tbl[c + (2 << eshift)] << 8;
        }
        const RemapEntry* re = &st->remap_base[index];
        // The top bit of add_bytes says that the following entry holds an alternative for text
        // that is not plain. Only the added text and its next state come from there; the number of
        // bytes to delete is still taken from the first entry.
        const RemapEntry* text =
            ((re->add_bytes & 0x80) != 0 && !is_plain_text) ? re + 1 : re;
        const int del = re->delete_bytes & 0x7F;
        const int add = text->add_bytes & 0x7F;
        // Unlike the fixed-size patches, a remap may reach back over earlier characters, but not
        // beyond the start of this pass's output.
        if (del > dst - idst) {
          e = kExitIllegalStructure;
          goto stop;
        }
        uint8_t* const base = dst - del;
        // Space is needed for the new text and for one byte per source byte still to come, or the
        // unchecked copy above could overrun. With add = 3 and 5 bytes left, 8 must be free from
        // base on. Testing before the memcpy keeps earlier output intact when the pass stops.
        if (dstlimit - base < add + (srclimit - src)) {
          e = kExitDstSpaceFull;
          goto stop;
        }
        const uint8_t* const text_bytes = st->remap_string + text->bytes_offset;
        memcpy(base, text_bytes, add);
        dst = base + add;
        // The map gets only the net difference: replacing 2 bytes by 3 is logged as an insertion
        // of 1, and equal lengths are not logged.
        if (add > del) {
          record_insert(add - del);
        } else if (add < del) {
          record_delete(del - add);
        }
        ++changed;
        tbl = tbl0;
        // The top bit of delete_bytes means that a state number follows the text, and the walk
        // goes on from that state rather than from state 0.
        if ((text->delete_bytes & 0x80) != 0) {
          tbl = &tbl0[T::NextState(text_bytes + add) << eshift];
        }
        // EF BE 9E and EF BE 9F are U+FF9E and U+FF9F. Looking ahead needs all three bytes, and
        // the patches touch the last two output bytes.
        if (e == kExitSpecial && srclimit - src >= 3 && src[0] == 0xEF &&
            src[1] == 0xBE && (src[2] == 0x9E || src[2] == 0x9F) &&
            dst - idst >= 2) {
          // A half-width voiced or semi-voiced sound mark joins the kana just
          // written; c is the last byte of the half-width kana.
          bool composed = true;
          if (src[2] == 0x9E) {
            // The katakana TA is E3 82 BF, so adding 1 would push its last byte out of the trail
            // range. Its voiced form DA is E3 83 80 and is written out.
            if (c == 0x80) {
              dst[-2] = 0x83;
              dst[-1] = 0x80;
            } else if (c == 0xB3) {
              // U with the voiced mark is VU, E3 83 B4, which is not next to U at E3 82 A6.
              dst[-2] = 0x83;
              dst[-1] = 0xB4;
            } else {
              // Elsewhere the voiced kana directly follows the plain one, as with KA, E3 82 AB,
              // and GA, E3 82 AC.
              dst[-1] += 1;
            }
          } else if (c >= 0x8A && c <= 0x8E) {
            // Last bytes 8A..8E are the half-width HA row, the only one with semi-voiced forms.
            // They lie two after the plain ones: HA is E3 83 8F and PA is E3 83 91.
            dst[-1] += 2;
          } else {
            composed = false;
          }
          if (composed) {
            // The run before the mark must be recorded first, then the mark's three bytes as
            // deleted, and only then do both source pointers skip it. The count is not raised
            // again, so kana and mark are one change.
            record_unchanged_to(src);
            if (map != nullptr) map->AddReplace(3, 0);
            src += 3;
            src_lll = src;
          }
        }
        // Skips the shared ending below, which would count the change twice and throw away a state
        // taken from the remap text.
        continue;
      }
      default:
        goto stop;
    }
    ++changed;
    tbl = tbl0;
  }
  // End of the input.
  if (in_start_region(tbl)) {
    // Running out of input is a success only between characters. Otherwise the unfinished
    // character is given back.
    e = kExitOK;
  } else {
    e = kExitIllegalStructure;
    src = char_src;
    dst = char_dst;
  }
  goto done;

stop:
  // The character that caused the exit is not counted.
  src = char_src;
  dst = char_dst;

done:
  // Completes the map up to the consumed length. If the rollback went behind src_lll, nothing is
  // added.
  record_unchanged_to(src);
  *bytes_consumed = static_cast<int>(src - isrc);
  *bytes_filled = static_cast<int>(dst - idst);
  *chars_changed = changed;
  return e;
}

}  // namespace

// Returns the exit reason and, in bytes_consumed, the length before the character that caused it,
// so the caller can resume or cut there.
int UTF8GenericScan(const UTF8StateMachineObj* st, absl::string_view str,
                    int* bytes_consumed) {
  *bytes_consumed = 0;
  if (str.empty()) return kExitOK;
  const uint8_t* const isrc = reinterpret_cast<const uint8_t*>(str.data());
  const uint8_t* const srclimit = isrc + str.size();
  const uint8_t* const tbl0 = &st->state_table[st->state0];
  const uint8_t* const fast = st->fast_state;
  const uint32_t losub = st->losub;
  const uint32_t hiadd = st->hiadd;
  const int eshift = st->entry_shift;
  const ptrdiff_t start_region = st->state0_size;
  const uint8_t* src = isrc;

  for (;;) {
    // Skip eight bytes at a time while all of them lie in [L, 0x80 - H), or
    // none of them is flagged in the fast table.
    while (srclimit - src >= 8) {
      const uint32_t s0123 = Load32(src);
      const uint32_t s4567 = Load32(src + 4);
      // Subtracting L sets the top bit of a byte below it, and adding H does so for a byte at or
      // above 0x80 - H. With L = 0x20 and H = 1, both 0x09 and 0x7F are caught. A carry between
      // bytes can raise a false alarm, which costs no more than the table lookups below.
      const uint32_t temp =
          (s0123 - losub) | (s0123 + hiadd) | (s4567 - losub) | (s4567 + hiadd);
      if ((temp & 0x80808080) != 0) {
        if ((fast[src[0]] | fast[src[1]] | fast[src[2]] | fast[src[3]]) != 0) {
          break;
        }
        if ((fast[src[4]] | fast[src[5]] | fast[src[6]] | fast[src[7]]) != 0) {
          // The first four bytes were unflagged, so the state walk can start at the second half.
          src += 4;
          break;
        }
      }
      src += 8;
    }

    // Marks where the table walk takes over from the fast skip, for the progress check on
    // kExitDoAgain.
    const uint8_t* const round_start = src;
    const uint8_t* tbl = tbl0;
    uint32_t e = 0;
    while (src < srclimit) {
      e = tbl[*src++];
      // Leaving before tbl is updated keeps the state that met the exit byte, which is what tells
      // whether a character was open.
      if (e >= kExitIllegalStructure) break;
      tbl = &tbl0[e << eshift];
    }
    const bool inside_char = tbl - tbl0 >= start_region;
    if (e < kExitIllegalStructure) {
      if (inside_char) {
        *bytes_consumed = static_cast<int>(BackToCharStart(isrc, srclimit) - isrc);
        return kExitIllegalStructure;
      }
      *bytes_consumed = static_cast<int>(str.size());
      return kExitOK;
    }
    --src;  // the exit-causing byte
    // In 61 62 E3 41 the exit comes at the 41, offset 3; backing up excludes the broken E3 as well
    // and gives 2.
    if (inside_char) src = BackToCharStart(isrc, src);
    if (e == kExitDoAgain) {
      // A restart from the same position would loop forever, so a table that asks for one without
      // progress ends the program.
      CHECK(src > round_start) << "Internal error: GenericScan did not advance.";
      continue;
    }
    *bytes_consumed = static_cast<int>(src - isrc);
    return static_cast<int>(e);
  }
}

int UTF8GenericScanTwoByte(const UTF8StateMachineObj_2* st,
                           absl::string_view str, int* bytes_consumed) {
  *bytes_consumed = 0;
  const unsigned char* const begin =
      reinterpret_cast<const unsigned char*>(str.data());
  const unsigned char* src = begin;
  int len = static_cast<int>(str.size());
  while (len > 0) {
    // PropertyOf moves src, so the start is kept in order to report the length before this
    // character.
    const unsigned char* const start = src;
    const int n = LeadLength(*src);
    if (n == 0 || n > len) {
      *bytes_consumed = static_cast<int>(start - begin);
      return kExitIllegalStructure;
    }
    // Row-shift-6 tables hold nothing meaningful for a non-continuation byte
    // inside a character, so such a character stops the scan as well.
    for (int i = 1; i < n; ++i) {
      if (!UniLib::IsTrailByte(src[i])) {
        *bytes_consumed = static_cast<int>(start - begin);
        return kExitIllegalStructure;
      }
    }
    // Both a character with the property and the end of the text return kExitOK. Callers tell them
    // apart by comparing bytes_consumed with the length of the text.
    if (PropertyOf(st, &src, &len) != 0) {
      *bytes_consumed = static_cast<int>(start - begin);
      return kExitOK;
    }
  }
  *bytes_consumed = static_cast<int>(str.size());
  return kExitOK;
}

bool UTF8HasGenericProperty(const UTF8StateMachineObj& st, const char* src) {
  return HasProperty(st, src);
}

bool UTF8HasGenericPropertyTwoByte(const UTF8StateMachineObj_2& st,
                                   const char* src) {
  return HasProperty(st, src);
}

uint8_t UTF8GenericProperty(const UTF8StateMachineObj* st,
                            const unsigned char** src, int* len) {
  return static_cast<uint8_t>(PropertyOf(st, src, len));
}

uint16_t UTF8GenericPropertyTwoByte(const UTF8StateMachineObj_2* st,
                                    const unsigned char** src, int* len) {
  return static_cast<uint16_t>(PropertyOf(st, src, len));
}

// Reads tables in which one byte cannot number all the rows: one entry on the path is scaled by a
// further 16 to select a section, and later entries count from that section's base.
uint8_t UTF8GenericPropertyBigOneByte(const UTF8StateMachineObj* st,
                                      const unsigned char** src, int* len) {
  if (*len <= 0) return 0;
  const unsigned char* s = *src;
  const int n = LeadLength(s[0]);
  if (n == 0 || n > *len) {
    *src += 1;
    *len -= 1;
    return 0;
  }
  const uint8_t* const tbl0 = &st->state_table[st->state0];
  const int eshift = st->entry_shift;
  uint32_t e = tbl0[s[0]];
  switch (n) {
    case 2:
      e = tbl0[(e << eshift) + s[1]];
      break;
    case 3: {
      // With a shift of 6, an entry of 3 selects offset 3 << 10 = 3072 instead of 192. The entry
      // after it is relative to base, so using tbl0 there would land in the wrong section.
      const uint8_t* base = &tbl0[e << (eshift + 4)];
      e = base[s[1]];
      e = base[(e << eshift) + s[2]];
      break;
    }
    case 4: {
      // For four bytes the section is chosen by the second byte's entry, one step later than for
      // three.
      e = tbl0[(e << eshift) + s[1]];
      const uint8_t* base = &tbl0[e << (eshift + 4)];
      e = base[s[2]];
      e = base[(e << eshift) + s[3]];
      break;
    }
    default:
      break;
  }
  *src += n;
  *len -= n;
  return static_cast<uint8_t>(e);
}

int UTF8GenericReplace(const UTF8StateMachineObj* st, absl::string_view src,
                       char* dst, int dst_len, bool is_plain_text,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, OffsetMap* map) {
  int total_consumed = 0;
  int total_filled = 0;
  int total_changed = 0;
  int e;
  do {
    // Every pass starts again in state 0 on the rest of the input and sets its counts to zero, so
    // they are added to the totals here. The same map is handed on, and its records continue
    // across passes.
    e = ReplaceOnce<OneByteTable>(st, src.substr(total_consumed),
                                  dst + total_filled, dst_len - total_filled,
                                  is_plain_text, bytes_consumed, bytes_filled,
                                  chars_changed, map);
    // A pass that wants another one without having consumed anything would repeat forever.
    CHECK((e != kExitDoAgain) || (*bytes_consumed > 0))
        << "Internal error: GenericReplace source pointer did not advance.";
    total_consumed += *bytes_consumed;
    total_filled += *bytes_filled;
    total_changed += *chars_changed;
  } while (e == kExitDoAgain);
  *bytes_consumed = total_consumed;
  *bytes_filled = total_filled;
  *chars_changed = total_changed;
  return e;
}

int UTF8GenericReplaceTwoByte(const UTF8StateMachineObj_2* st,
                              absl::string_view src, char* dst, int dst_len,
                              bool is_plain_text, int* bytes_consumed,
                              int* bytes_filled, int* chars_changed,
                              OffsetMap* map) {
  int total_consumed = 0;
  int total_filled = 0;
  int total_changed = 0;
  int e1;
  do {
    e1 = ReplaceOnce<TwoByteTable>(st, src.substr(total_consumed),
                                   dst + total_filled, dst_len - total_filled,
                                   is_plain_text, bytes_consumed, bytes_filled,
                                   chars_changed, map);
    // The pass answers in one-byte numbering. The code is converted back only for the check below;
    // kExitDstSpaceFull is mapped by name, apart from the fixed distance used for the others.
    const int e = e1 == kExitDstSpaceFull
                      ? kExitDstSpaceFull_2
                      : e1 - kExitIllegalStructure + kExitIllegalStructure_2;
    CHECK((e != kExitDoAgain_2) || (*bytes_consumed > 0))
        << "Internal error: GenericReplace2 source pointer did not advance.";
    total_consumed += *bytes_consumed;
    total_filled += *bytes_filled;
    total_changed += *chars_changed;
  } while (e1 == kExitDoAgain);
  *bytes_consumed = total_consumed;
  *bytes_filled = total_filled;
  *chars_changed = total_changed;
  // Callers get the one-byte exit numbering here too, even though the table has two-byte entries.
  return e1;
}

namespace utf8statetable_internal {

// Makes a single pass reachable: kExitDoAgain goes back to the caller instead of being followed
// up.
int UTF8GenericReplaceOnce(const UTF8StateMachineObj* st,
                           absl::string_view src, char* dst, int dst_len,
                           bool is_plain_text, int* bytes_consumed,
                           int* bytes_filled, int* chars_changed,
                           OffsetMap* map) {
  return ReplaceOnce<OneByteTable>(st, src, dst, dst_len, is_plain_text,
                                   bytes_consumed, bytes_filled, chars_changed,
                                   map);
}

}  // namespace utf8statetable_internal

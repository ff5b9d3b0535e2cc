/*
 * Decodes and encodes UTF-8, searches and copies UTF-8 and rune strings, and answers class and
 * case questions from sorted tables. Both decoding entry points go through Decode, which yields a
 * length of 1 for malformed input, so the string walkers step one byte and try again. The
 * rune-string functions share runestrchr, whose search for 0 finds the terminator. Class tests and
 * case mappings go through LookupRune and differ just in the table and in whether the delta is
 * used. The copying and appending functions write into memory that the caller provides, except
 * runestrdup.
 */
#include "util/utf8/unicode/rune.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "strings/encoding/utf8_char.h"
#include "util/utf8/unicode/rune_tables.h"

namespace {

// Plain char may be signed; without the cast, bytes from 0x80 up would be negative and pass the
// "below Runeself" tests.
inline unsigned char Byte(const char* s, int i) {
  return static_cast<unsigned char>(s[i]);
}

// The continuation bits of byte i, or -1 when it is not a continuation byte.
inline int Trail(const char* s, int i) {
  // Flipping the top bit turns 10xxxxxx into 00xxxxxx, so 0x81 gives 1. Other bytes keep a bit in
  // 0xC0: 0x41 becomes 0xC1, and a NUL becomes 0x80, which is what stops an unbounded decode at
  // the end of a string.
  const int c = Byte(s, i) ^ 0x80;
  return (c & 0xC0) != 0 ? -1 : c;
}

// Decodes with `length` bytes available (a negative length means unbounded).
// Returns the rune length, 1 with Runeerror for a malformed rune, or 0 with
// Runeerror when `length` cuts it off.
int Decode(Rune* rune, const char* str, int length) {
  *rune = Runeerror;
  if (length == 0) return 0;
  const int c = Byte(str, 0);
  if (c < Runeself) {
    *rune = c;
    return 1;
  }
  // With one byte available, any byte from 0x80 up counts as cut off, even one that cannot start a
  // rune.
  if (length == 1) return 0;
  const int c1 = Trail(str, 1);
  // Each byte is checked before the next is read. That keeps unbounded decoding from passing a
  // NUL, and makes E3 followed by "x" malformed (1) rather than cut off (0), even with a length of
  // 2.
  if (c1 < 0) return 1;
  if (c < 0xE0) {
    if (c < 0xC0) return 1;
    const Rune l = ((c & 0x1F) << 6) | c1;
    // Rejects overlong forms: C0 80 would give 0. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if (l < 0x80) return 1;
    *rune = l;
    return 2;
  }
  if (length >= 0 && length < 3) return 0;
  const int c2 = Trail(str, 2);
  if (c2 < 0) return 1;
  if (c < 0xF0) {
    const Rune l = ((c & 0x0F) << 12) | (c1 << 6) | c2;
    // E0 9F BF gives 0x7FF, which fits in two bytes, so it is refused. Surrogates are not
    // filtered: ED A0 80 gives 0xD800.
    if (l < 0x800) return 1;
    *rune = l;
    return 3;
  }
  if (length >= 0 && length < 4) return 0;
  const int c3 = Trail(str, 3);
  if (c3 < 0 || c >= 0xF8) return 1;
  const Rune l = ((c & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3;
  // F4 90 80 80 gives 0x110000, one above Runemax.
  if (l < 0x10000 || l > Runemax) return 1;
  *rune = l;
  return 4;
}

bool InTable(const utf8_rune_internal::RuneTable& table, Rune c) {
  int32_t delta;
  return utf8_rune_internal::LookupRune(table, c, &delta);
}

Rune MapRune(const utf8_rune_internal::RuneTable& table, Rune c) {
  int32_t delta;
  // The delta is set just when the lookup succeeds, so it may be read only then; a rune without an
  // entry maps to itself.
  return utf8_rune_internal::LookupRune(table, c, &delta) ? c + delta : c;
}

}  // namespace

namespace utf8_rune_internal {

namespace {

// The span with the largest first <= rune, if it reaches rune.
const RuneSpan* FindSpan(const RuneSpan* spans, int n, int32_t rune) {
  // Spans before lo start at or below rune, and spans from hi on start above it. With starts 10,
  // 20, 30 and rune 25, lo ends at 2 and spans[1] is the candidate.
  int lo = 0;
  int hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (spans[mid].first <= rune) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // The rune lies before the first span, or there are no spans.
  if (lo == 0) return nullptr;
  const RuneSpan* s = &spans[lo - 1];
  return rune <= s->last ? s : nullptr;
}

}  // namespace

// Leaves *delta untouched when the rune is not found. No code point belongs to two entries, so the
// order of the three searches does not change the answer.
bool LookupRune(const RuneTable& table, int32_t rune, int32_t* delta) {
  if (const RuneSpan* s = FindSpan(table.ranges, table.num_ranges, rune)) {
    *delta = s->delta;
    return true;
  }
  const RuneSpan* s = FindSpan(table.alternating, table.num_alternating, rune);
  // In a span from 0x100, 0x102 belongs and 0x101 does not. A rune in such a gap may still be a
  // single, so the search goes on.
  if (s != nullptr && ((rune - s->first) & 1) == 0) {
    *delta = s->delta;
    return true;
  }
  int lo = 0;
  int hi = table.num_singles;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const RuneSingle& e = table.singles[mid];
    if (e.rune == rune) {
      *delta = e.delta;
      return true;
    }
    if (e.rune < rune) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return false;
}

}  // namespace utf8_rune_internal

int chartorune(Rune* rune, const char* str) { return Decode(rune, str, -1); }

int charntorune(Rune* rune, const char* str, int length) {
  // A negative length must not reach Decode, where it means unbounded.
  if (length <= 0) {
    *rune = Runeerror;
    return 0;
  }
  return Decode(rune, str, length);
}

bool isvalidcharntorune(const char* str, int length, Rune* rune,
                        int* consumed) {
  *consumed = charntorune(rune, str, length);
  return *rune != Runeerror || *consumed == 3;
}

int runetochar(char* str, const Rune* rune) {
  // As unsigned, -1 becomes 0xFFFFFFFF, so one comparison catches negative values as well as those
  // above Runemax.
  uint32_t c = static_cast<uint32_t>(*rune);
  if (c > Runemax) c = Runeerror;
  return TOLVAx_strings::EncodeUTF8Char(str, c);
}

int runelen(Rune rune) {
  char buf[UTFmax];
  return runetochar(buf, &rune);
}

int runenlen(const Rune* r, int nrune) {
  int n = 0;
  for (int i = 0; i < nrune; ++i) n += runelen(r[i]);
  return n;
}

// Goes by the first byte alone. For E3 followed by "x" it reports 0 at n = 2, although charntorune
// already calls that malformed.
int fullrune(const char* str, int n) {
  if (n <= 0) return 0;
  const int c = Byte(str, 0);
  if (c < 0x80) return 1;
  if (c < 0xE0) return n >= 2;
  if (c < 0xF0) return n >= 3;
  return n >= 4;
}

int utflen(const char* s) {
  int n = 0;
  for (;;) {
    const int c = Byte(s, 0);
    if (c < Runeself) {
      if (c == 0) return n;
      ++s;
    } else {
      Rune rune;
      // An unbounded decode returns at least 1 and does not step over the NUL, so the loop ends
      // there; a malformed byte counts as one rune.
      s += chartorune(&rune, s);
    }
    ++n;
  }
}

int utfnlen(const char* s, long m) {
  const char* const es = s + m;
  int n = 0;
  while (s < es) {
    const int c = Byte(s, 0);
    if (c < Runeself) {
      if (c == 0) break;
      ++s;
    } else {
      // One rune takes at most UTFmax bytes, however long the rest is.
      if (!fullrune(s, static_cast<int>(std::min<long>(es - s, UTFmax)))) break;
      Rune rune;
      // Unbounded decoding is enough here: fullrune has shown that the bytes the lead announces
      // lie before es.
      s += chartorune(&rune, s);
    }
    ++n;
  }
  return n;
}

char* utfrune(const char* s, Rune c) {
  // An ASCII byte is never part of a longer UTF-8 sequence, so a byte search will do. For 0 it
  // returns the terminator.
  if (c < Runesync) return const_cast<char*>(strchr(s, c));
  for (;;) {
    const int c1 = Byte(s, 0);
    if (c1 < Runeself) {
      if (c1 == 0) return nullptr;
      ++s;
      continue;
    }
    Rune r;
    const int n = chartorune(&r, s);
    // Searching for Runeerror also stops at a malformed byte, since that decodes to the same
    // value.
    if (r == c) return const_cast<char*>(s);
    s += n;
  }
}

char* utfrrune(const char* s, Rune c) {
  if (c < Runesync) return const_cast<char*>(strrchr(s, c));
  const char* found = nullptr;
  for (;;) {
    const int c1 = Byte(s, 0);
    if (c1 < Runeself) {
      if (c1 == 0) return const_cast<char*>(found);
      ++s;
      continue;
    }
    Rune r;
    const int n = chartorune(&r, s);
    if (r == c) found = s;
    s += n;
  }
}

char* utfutf(const char* s1, const char* s2) {
  Rune r;
  const int n1 = chartorune(&r, s2);
  // An empty s2 decodes to 0 and takes this path, where strstr returns s1.
  if (r <= Runesync) return const_cast<char*>(strstr(s1, s2));
  const size_t n2 = strlen(s2);
  for (const char* p = s1; (p = utfrune(p, r)) != nullptr; p += n1) {
    if (strncmp(p, s2, n2) == 0) return const_cast<char*>(p);
  }
  return nullptr;
}

char* utfecpy(char* to, char* e, const char* from) {
  // An empty range has no room for a NUL, so nothing is written.
  if (to >= e) return to;
  char* end = static_cast<char*>(memccpy(to, from, '\0', e - to));
  // memccpy returns the byte after the copied NUL, or null when no NUL was among the e - to bytes.
  if (end != nullptr) return end - 1;
  // Cut off: the NUL takes the last byte, or the start of the rune that
  // byte belongs to when that rune does not fit whole.
  end = e - 1;
  while (end > to && (*end & 0xC0) == 0x80) --end;
  *end = '\0';
  return end;
}

Rune* runestrcat(Rune* s1, const Rune* s2) {
  runestrcpy(runestrchr(s1, 0), s2);
  return s1;
}

Rune* runestrchr(const Rune* s, Rune c) {
  // runestrcat, runestrncat, runestrlen and runestrrchr rely on this case never returning null.
  if (c == 0) {
    while (*s != 0) ++s;
    return const_cast<Rune*>(s);
  }
  for (; *s != 0; ++s) {
    if (*s == c) return const_cast<Rune*>(s);
  }
  return nullptr;
}

int runestrcmp(const Rune* s1, const Rune* s2) {
  for (;;) {
    const Rune c1 = *s1++;
    const Rune c2 = *s2++;
    if (c1 != c2) return c1 > c2 ? 1 : -1;
    if (c1 == 0) return 0;
  }
}

Rune* runestrcpy(Rune* s1, const Rune* s2) {
  Rune* const os1 = s1;
  while ((*s1++ = *s2++) != 0) {
  }
  return os1;
}

Rune* runestrdup(const Rune* s) {
  const size_t n = (runestrlen(s) + 1) * sizeof(Rune);
  Rune* ns = static_cast<Rune*>(malloc(n));
  if (ns == nullptr) return nullptr;
  return static_cast<Rune*>(memcpy(ns, s, n));
}

Rune* runestrecpy(Rune* s1, Rune* es1, const Rune* s2) {
  if (s1 >= es1) return s1;
  while (s1 < es1 - 1 && *s2 != 0) *s1++ = *s2++;
  *s1 = 0;
  return s1;
}

long runestrlen(const Rune* s) { return runestrchr(s, 0) - s; }

Rune* runestrncat(Rune* s1, const Rune* s2, long n) {
  Rune* const os1 = s1;
  s1 = runestrchr(s1, 0);
  while ((*s1++ = *s2++) != 0) {
    // Goes below zero on rune n + 1, which is then overwritten by the terminator. So s1 needs room
    // for up to n runes and a 0 after its old contents.
    if (--n < 0) {
      s1[-1] = 0;
      break;
    }
  }
  return os1;
}

int runestrncmp(const Rune* s1, const Rune* s2, long n) {
  while (n > 0) {
    const Rune c1 = *s1++;
    const Rune c2 = *s2++;
    --n;
    if (c1 != c2) return c1 > c2 ? 1 : -1;
    if (c1 == 0) break;
  }
  return 0;
}

Rune* runestrncpy(Rune* s1, const Rune* s2, long n) {
  Rune* const os1 = s1;
  long i = 0;
  for (; i < n && *s2 != 0; ++i) *s1++ = *s2++;
  // Pads with zeros up to n; when s2 has n or more runes, no terminator is written.
  for (; i < n; ++i) *s1++ = 0;
  return os1;
}

Rune* runestrrchr(const Rune* s, Rune c) {
  // Must not reach the loop below, which ends on null, and a search for 0 does not return null.
  if (c == 0) return runestrchr(s, 0);
  const Rune* found = nullptr;
  while ((s = runestrchr(s, c)) != nullptr) found = s++;
  return const_cast<Rune*>(found);
}

Rune* runestrstr(const Rune* s1, const Rune* s2) {
  const Rune c0 = *s2;
  if (c0 == 0) return const_cast<Rune*>(s1);
  ++s2;
  for (const Rune* p = runestrchr(s1, c0); p != nullptr;
       p = runestrchr(p + 1, c0)) {
    const Rune* pa = p;
    for (const Rune* pb = s2;; ++pb) {
      if (*pb == 0) return const_cast<Rune*>(p);
      // At the end of s1 the 0 differs from the nonzero *pb, so the comparison stops without
      // passing the terminator.
      if (*pb != *++pa) break;
    }
  }
  return nullptr;
}

int isalpharune(Rune c) { return InTable(utf8_rune_internal::kAlphaTable, c); }
int isdigitrune(Rune c) { return InTable(utf8_rune_internal::kDigitTable, c); }
int isspacerune(Rune c) { return InTable(utf8_rune_internal::kSpaceTable, c); }
int isideographicrune(Rune c) {
  return InTable(utf8_rune_internal::kIdeographicTable, c);
}
int isupperrune(Rune c) { return InTable(utf8_rune_internal::kUpperTable, c); }
int islowerrune(Rune c) { return InTable(utf8_rune_internal::kLowerTable, c); }
int istitlerune(Rune c) { return InTable(utf8_rune_internal::kTitleTable, c); }
Rune toupperrune(Rune c) { return MapRune(utf8_rune_internal::kToupperTable, c); }
// For 0x130 the delta is -0xC7, giving 'i' (0x69).
Rune tolowerrune(Rune c) { return MapRune(utf8_rune_internal::kTolowerTable, c); }
Rune totitlerune(Rune c) { return MapRune(utf8_rune_internal::kTotitleTable, c); }

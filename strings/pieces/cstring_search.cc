/*
 * Searches C strings by plain forward scans that return pointers into the caller's text, or null
 * when nothing matches. The case-insensitive substring searches share CaseEqualN, which treats the
 * end of the text as a mismatch, while the prefix and suffix tests take explicit lengths and check
 * them before comparing. Nothing is allocated and no state is kept between calls.
 */
#include "strings/pieces/cstring_search.h"

#include <strings.h>

#include <cstring>

#include "absl/log/check.h"
#include "absl/strings/ascii.h"

namespace {

// The n bytes of `text` equal `pattern` ignoring ASCII case; a NUL in `text`
// is a mismatch, so the comparison never reads past the string.
bool CaseEqualN(const char* text, const char* pattern, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\0') return false;
    if (absl::ascii_tolower(text[i]) != absl::ascii_tolower(pattern[i])) return false;
  }
  return true;
}

bool IsIdentifierStart(char c) { return absl::ascii_isalpha(c) || c == '_'; }
bool IsIdentifierByte(char c) { return absl::ascii_isalnum(c) || c == '_'; }

}  // namespace

const char* strnstr(const char* haystack, const char* needle, size_t n) {
  const size_t nn = std::strlen(needle);
  if (nn == 0) return haystack;
  // Adding nn to i, rather than subtracting it from n, avoids unsigned wraparound when the needle
  // is longer than n. With n = 5 and a 3-byte needle, the starts tried are 0 to 2.
  for (size_t i = 0; i + nn <= n && haystack[i] != '\0'; ++i) {
    if (haystack[i] == needle[0] && std::strncmp(haystack + i, needle, nn) == 0) {
      return haystack + i;
    }
  }
  return nullptr;
}

const char* strnprefix(const char* s, int sn, const char* prefix, int pn) {
  if (sn < pn || std::strncmp(s, prefix, pn) != 0) return nullptr;
  return s + pn;
}

const char* strncaseprefix(const char* s, int sn, const char* prefix, int pn) {
  if (sn < pn || strncasecmp(s, prefix, pn) != 0) return nullptr;
  return s + pn;
}

const char* strnsuffix(const char* s, int sn, const char* suffix, int xn) {
  // The length test comes first because sn - xn would otherwise point before s. For sn = 5 and xn
  // = 2 the comparison starts at s + 3.
  if (sn < xn || std::strncmp(s + sn - xn, suffix, xn) != 0) return nullptr;
  return s + sn - xn;
}

const char* strncasesuffix(const char* s, int sn, const char* suffix, int xn) {
  if (sn < xn || strncasecmp(s + sn - xn, suffix, xn) != 0) return nullptr;
  return s + sn - xn;
}

const char* strcasesuffix(const char* s, const char* suffix) {
  return strncasesuffix(s, std::strlen(s), suffix, std::strlen(suffix));
}

const char* strchrnth(const char* s, char c, int n) {
  if (s == nullptr || n <= 0) return s;
  // strchr also finds the terminator, and the loop below would then go on from p + 1, past the end
  // of the string. A string has just one NUL, so only n == 1 can succeed.
  if (c == '\0') return n == 1 ? s + std::strlen(s) : nullptr;
  for (const char* p = std::strchr(s, c); p != nullptr; p = std::strchr(p + 1, c)) {
    if (--n == 0) return p;
  }
  return nullptr;
}

const char* AdjustedLastPos(const char* s, char c, int n) {
  if (s == nullptr) return nullptr;
  if (n > 0) {
    const char* nth = strchrnth(s, c, n);
    if (nth != nullptr) return nth;
  }
  // Reached when n is not positive or there are too few occurrences: for "a.b.c", '.' and n = 5,
  // this gives the second dot.
  return std::strrchr(s, c);
}

bool IsAscii(const char* p, int n) {
  for (int i = 0; i < n; ++i) {
    // char may be signed, in which case bytes from 0x80 up would compare as negative without the
    // cast.
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  }
  return true;
}

const char* gstrcasestr(const char* haystack, const char* needle) {
  const size_t nn = std::strlen(needle);
  if (nn == 0) return haystack;
  for (const char* p = haystack; *p != '\0'; ++p) {
    if (CaseEqualN(p, needle, nn)) return p;
  }
  return nullptr;
}

const char* gstrncasestr(const char* haystack, const char* needle, size_t n) {
  const size_t nn = std::strlen(needle);
  if (nn == 0) return haystack;
  for (size_t i = 0; i + nn <= n && haystack[i] != '\0'; ++i) {
    if (CaseEqualN(haystack + i, needle, nn)) return haystack + i;
  }
  return nullptr;
}

const char* gstrncasestr_split(const char* s, const char* prefix, char c, const char* suffix,
                               size_t n) {
  const size_t pn = prefix == nullptr ? 0 : std::strlen(prefix);
  const size_t xn = suffix == nullptr ? 0 : std::strlen(suffix);
  // c itself needs one byte, so prefix and suffix must leave room for it within n.
  if (pn + xn >= n) return nullptr;
  // Bytes of s that lie within the first n.
  const size_t length = strnlen(s, n);
  // i is the position of c. Starting at pn leaves room for the prefix before it, and the bound
  // leaves room for the suffix after it: with pn = 2, xn = 1 and length 4, only i = 2 is tried.
  for (size_t i = pn; i + 1 + xn <= length; ++i) {
    if (s[i] != c) continue;
    // A null prefix or suffix has length 0, so CaseEqualN returns true without reading it.
    if (CaseEqualN(s + i - pn, prefix, pn) && CaseEqualN(s + i + 1, suffix, xn)) {
      return s + i - pn;
    }
  }
  return nullptr;
}

const char* strcasestr_alnum(const char* haystack, const char* needle) {
  const char* first_needle = needle;
  while (*first_needle != '\0' && !absl::ascii_isalnum(*first_needle)) ++first_needle;
  if (*first_needle == '\0') return haystack;
  for (const char* start = haystack; *start != '\0'; ++start) {
    // A match may only start at a letter or digit, which makes the returned pointer skip leading
    // punctuation.
    if (!absl::ascii_isalnum(*start)) continue;
    const char* h = start;
    const char* n = first_needle;
    while (true) {
      while (*n != '\0' && !absl::ascii_isalnum(*n)) ++n;
      // The needle's end is tested before h moves on, so a match that finishes at the very end of
      // the haystack still counts.
      if (*n == '\0') return start;
      while (*h != '\0' && !absl::ascii_isalnum(*h)) ++h;
      if (*h == '\0') return nullptr;  // no later start can match either
      if (absl::ascii_tolower(*h) != absl::ascii_tolower(*n)) break;
      ++h;
      ++n;
    }
  }
  return nullptr;
}

const char* strstr_delimited(const char* haystack, const char* needle, char d) {
  if (haystack == nullptr || needle == nullptr) return nullptr;
  const size_t nn = std::strlen(needle);
  if (nn == 0) return haystack;
  for (const char* item = haystack;;) {
    // A successful strncmp proves that item has nn bytes before its NUL, so item[nn] can be read.
    // In "a,bc,b" the item "bc" fails for needle "b" because item[1] is 'c'.
    if (std::strncmp(item, needle, nn) == 0 && (item[nn] == d || item[nn] == '\0')) {
      return item;
    }
    item = std::strchr(item, d);
    // With d == '\0', strchr returns the terminator, and stepping over it would leave the string.
    if (item == nullptr || d == '\0') return nullptr;
    ++item;
  }
}

const char* ScanForFirstWord(const char* s, const char** end_ptr) {
  CHECK(end_ptr != nullptr) << "Precondition violated";
  if (s == nullptr) return nullptr;
  while (absl::ascii_isspace(*s)) ++s;
  // For a blank string *end_ptr is left as it was.
  if (*s == '\0') return nullptr;
  const char* word_end = s;
  while (*word_end != '\0' && !absl::ascii_isspace(*word_end)) ++word_end;
  *end_ptr = word_end;
  return s;
}

const char* AdvanceIdentifier(const char* s) {
  if (s == nullptr || !IsIdentifierStart(*s)) return nullptr;
  ++s;
  while (IsIdentifierByte(*s)) ++s;
  return s;
}

bool IsIdentifier(const char* s) {
  const char* end = AdvanceIdentifier(s);
  // "a-b" stops at '-' and fails; "" and "9a" give null and fail too.
  return end != nullptr && *end == '\0';
}

// Searches in NUL-terminated C strings: bounded and case-insensitive
// substring search, prefix and suffix tests, n-th occurrence of a byte,
// delimited items, first words and identifiers. Only ASCII letters have case.
//
//   const char* p = strstr_delimited("a,bc,b", "b", ',');   // the final "b"
//   const char* q = gstrcasestr("Hello World", "WORLD");      // "World"
#ifndef TOLVA_STRINGS_PIECES_CSTRING_SEARCH_H_
#define TOLVA_STRINGS_PIECES_CSTRING_SEARCH_H_

#include <cstddef>

// First occurrence of `needle` lying wholly within the first n bytes of
// `haystack` (the scan also stops at its NUL); `haystack` for an empty needle.
const char* strnstr(const char* haystack, const char* needle, size_t n);

// s + pn when sn >= pn and the first pn bytes match (strncmp /
// strncasecmp), else null.
const char* strnprefix(const char* s, int sn, const char* prefix, int pn);
const char* strncaseprefix(const char* s, int sn, const char* prefix, int pn);

// Where a matching suffix starts in s, else null.
const char* strnsuffix(const char* s, int sn, const char* suffix, int xn);
const char* strncasesuffix(const char* s, int sn, const char* suffix, int xn);
const char* strcasesuffix(const char* s, const char* suffix);

// The n-th occurrence of c; s itself when s is null or n <= 0; null when
// there are fewer than n.
const char* strchrnth(const char* s, char c, int n);

// The n-th occurrence of c when it exists (n > 0), else the last one, else
// null.
const char* AdjustedLastPos(const char* s, char c, int n);

// Every one of the n bytes is below 0x80.
bool IsAscii(const char* p, int n);

// First occurrence ignoring ASCII case; `haystack` for an empty needle. The
// bounded form only reports matches lying within the first n bytes.
const char* gstrcasestr(const char* haystack, const char* needle);
const char* gstrncasestr(const char* haystack, const char* needle, size_t n);

// Within the first n bytes of s, the first byte c that directly follows
// `prefix` and is directly followed by `suffix` (both ignoring case; null or
// empty means no condition). Returns where the prefix starts; null when there
// is none or when prefix and suffix together take n bytes or more.
const char* gstrncasestr_split(const char* s, const char* prefix, char c, const char* suffix,
                               size_t n);

// First match ignoring ASCII case and every byte that is not a letter or
// digit, in both texts. Returns where the match's first letter or digit is
// in `haystack`; `haystack` when the needle has no letter or digit.
const char* strcasestr_alnum(const char* haystack, const char* needle);

// The first occurrence of `needle` as a whole item of the d-delimited list
// `haystack`; null when there is none or either text is null; `haystack` for
// an empty needle.
const char* strstr_delimited(const char* haystack, const char* needle, char d);

// The first non-whitespace byte of s, with *end_ptr set just past the word
// (at the next whitespace or the NUL); null when s is null or blank.
// `end_ptr` must not be null (a fatal error otherwise).
const char* ScanForFirstWord(const char* s, const char** end_ptr);

// Just past a leading identifier [A-Za-z_][A-Za-z0-9_]*, or null; whether the
// whole string is one identifier.
const char* AdvanceIdentifier(const char* s);
bool IsIdentifier(const char* s);

#endif  // TOLVA_STRINGS_PIECES_CSTRING_SEARCH_H_

// Small C-string utilities: copies made with new[], a strsep, a bounded
// snprintf that reports truncation, and reading a delimited line from a FILE.
//
//   char* copy = strdup_with_new("abc");   // release with delete[]
//   std::string line;
//   while (GetlineFromStdioFile(f, &line, '\n')) { ... }
#ifndef TOLVA_STRINGS_PIECES_CSTRING_UTIL_H_
#define TOLVA_STRINGS_PIECES_CSTRING_UTIL_H_

#include <cstddef>
#include <cstdio>
#include <string>

// A copy made with new[] (release with delete[]); null for a null input.
// The second form copies at most n bytes and always ends with a NUL.
char* strdup_with_new(const char* s);
char* strndup_with_new(const char* s, size_t n);

// As strsep: returns the token at *s, writes a NUL over the delimiter that
// ends it and moves *s past it, or sets *s to null at the end. Null when *s
// is already null.
char* gstrsep(char** s, const char* delimiters);

// vsnprintf into `buffer`; the length when the whole text fitted, else 0.
int SafeSnprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Clears `line` and reads bytes up to `delimiter` (not stored). True when the
// delimiter was found; false at end of file or on an error, with `line`
// holding what was read.
bool GetlineFromStdioFile(FILE* file, std::string* line, char delimiter);

#endif  // TOLVA_STRINGS_PIECES_CSTRING_UTIL_H_

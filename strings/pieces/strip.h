// In-place edits of strings and C strings: removing bytes, runs, bracketed
// segments and markup tags, trimming, and inserting separators. ASCII only;
// every function works on bytes.
//
//   std::string s = "x{a}y";
//   TOLVAx_strings::StripCurlyBraces(&s);               // "xy"
//   TOLVAx_strings::UniformInsertString(&t, 2, "-");    // "abcdef" -> "ab-cd-ef"
#ifndef TOLVA_STRINGS_PIECES_STRIP_H_
#define TOLVA_STRINGS_PIECES_STRIP_H_

#include <cstddef>
#include <string>

#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

// Removes a final "\n" and a "\r" just before it; returns whether anything
// was removed.
bool StripTrailingNewline(std::string* s);

// Removes every segment from an `open` byte through the next `close` byte.
// An `open` with no later `close` stays, with everything after it.
void StripBrackets(char open, char close, std::string* s);
void StripCurlyBraces(std::string* s);

// Removes every segment from "<" through the next ">"; an unclosed "<"
// removes the rest of the string.
void StripMarkupTags(std::string* s);
std::string OutputWithMarkupTagsStripped(const std::string& s);

// Remove the leading / trailing bytes that occur in `chars`; return how many
// were removed.
size_t TrimStringLeft(std::string* s, absl::string_view chars);
size_t TrimStringRight(std::string* s, absl::string_view chars);
size_t TrimStringLeft(absl::string_view* s, absl::string_view chars);
size_t TrimStringRight(absl::string_view* s, absl::string_view chars);

// Remove every byte c (strrm, memrm) or every byte of `chars` (strrmm) in
// place; return the new length. C strings stay NUL-terminated. The string
// form of strrmm leaves the string alone when either argument is empty.
int strrm(char* s, char c);
int memrm(char* s, int n, char c);
int strrmm(char* s, const char* chars);
int strrmm(std::string* s, const std::string& chars);

// From `start` (negative means 0) on, collapses each run of the byte c into
// one; returns the number of bytes removed.
int StripDupCharacters(std::string* s, char c, int start);

// Each inner run of bytes from `chars` becomes the first byte of `chars`;
// runs at the start and at the end are removed.
void TrimRunsInString(std::string* s, absl::string_view chars);

// Removes every NUL byte.
void RemoveNullsInString(std::string* s);

// Inserts `separator` after every `interval` bytes, never at the end; does
// nothing for interval <= 0, an empty string or an empty separator.
void UniformInsertString(std::string* s, int interval, const char* separator);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_PIECES_STRIP_H_

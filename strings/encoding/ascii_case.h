// ASCII case of byte strings: the capitalisation class of a word,
// case-insensitive comparison, equality and hashing, and title case. Only
// the letters A-Z and a-z have case.
//
//   TOLVAx_strings::GetAsciiCapitalization("Hello");           // kFirst
//   absl::flat_hash_set<std::string, TOLVAx_strings::AsciiCaseInsensitiveHash,
//                       TOLVAx_strings::AsciiCaseInsensitiveEq> words;
#ifndef TOLVA_STRINGS_ENCODING_ASCII_CASE_H_
#define TOLVA_STRINGS_ENCODING_ASCII_CASE_H_

#include <cstddef>
#include <ostream>
#include <string>

#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

enum AsciiCapitalizationType {
  kLower = 0,    // every letter lower case
  kUpper = 1,    // every letter upper case
  kFirst = 2,    // first letter upper case, the others lower case
  kMixed = 3,    // any other mixture
  kNoAlpha = 4,  // no letter at all
};

// Writes the value's name ("kLower", ...), or "INVALID".
std::ostream& operator<<(std::ostream& os, AsciiCapitalizationType type);

// The class of the letters of `text`; other bytes are ignored.
AsciiCapitalizationType GetAsciiCapitalization(absl::string_view text);

// memcasecmp over the common length; then the shorter text is smaller.
// Only the sign of the result is meaningful.
int AsciiCaseInsensitiveCompare(absl::string_view a, absl::string_view b);

struct AsciiCaseInsensitiveEq {
  bool operator()(absl::string_view a, absl::string_view b) const;
};

// Abseil's string hash of the lower-cased text: an in-memory value that is
// not stable across runs and must never be stored.
struct AsciiCaseInsensitiveHash {
  size_t operator()(absl::string_view text) const;
};

// Upper-cases the first byte and every byte directly after a byte of
// `delimiters`.
void MakeAsciiTitlecase(std::string* s, absl::string_view delimiters);
std::string MakeAsciiTitlecase(absl::string_view s, absl::string_view delimiters);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_ENCODING_ASCII_CASE_H_

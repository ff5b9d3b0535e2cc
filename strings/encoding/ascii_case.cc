/*
 * Classifies, compares, hashes and title-cases text byte by byte under ASCII case rules. Equality
 * and hashing both disregard case, which lets them serve together in a hash container. The
 * comparisons rest on memcasecmp and treat length separately, and the copying title-case overload
 * delegates to the in-place one.
 */
#include "strings/encoding/ascii_case.h"

#include <algorithm>

#include "absl/hash/hash.h"
#include "absl/strings/ascii.h"
#include "strings/pieces/memutil.h"

namespace TOLVAx_strings {

std::ostream& operator<<(std::ostream& os, AsciiCapitalizationType type) {
  switch (type) {
    case kLower:
      return os << "kLower";
    case kUpper:
      return os << "kUpper";
    case kFirst:
      return os << "kFirst";
    case kMixed:
      return os << "kMixed";
    case kNoAlpha:
      return os << "kNoAlpha";
  }
  return os << "INVALID";
}

AsciiCapitalizationType GetAsciiCapitalization(absl::string_view text) {
  int letters = 0;
  bool first_upper = false;
  bool rest_lower = true;
  bool rest_upper = true;
  for (char c : text) {
    if (!absl::ascii_isalpha(c)) continue;
    const bool upper = absl::ascii_isupper(c);
    // The first letter is recorded apart from the rest, because "Hello" and "HELLO" differ only in
    // the later letters.
    if (letters++ == 0) {
      first_upper = upper;
    } else if (upper) {
      rest_lower = false;
    } else {
      rest_upper = false;
    }
  }
  if (letters == 0) return kNoAlpha;
  // With one letter both rest flags are still true, so without this test "A" would come out as
  // kFirst.
  if (letters == 1) return first_upper ? kUpper : kLower;
  if (rest_lower) return first_upper ? kFirst : kLower;
  // Capitals after a lower-case first letter, as in "hELLO", count as mixed.
  if (rest_upper) return first_upper ? kUpper : kMixed;
  return kMixed;
}

int AsciiCaseInsensitiveCompare(absl::string_view a, absl::string_view b) {
  const int common = memcasecmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (common != 0) return common;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool AsciiCaseInsensitiveEq::operator()(absl::string_view a, absl::string_view b) const {
  // Sizes are compared first, so memcasecmp never reads beyond the shorter text.
  return a.size() == b.size() && memcasecmp(a.data(), b.data(), a.size()) == 0;
}

size_t AsciiCaseInsensitiveHash::operator()(absl::string_view text) const {
  // Lower-casing makes texts that AsciiCaseInsensitiveEq calls equal hash alike, at the cost of a
  // temporary string.
  return absl::Hash<absl::string_view>()(absl::AsciiStrToLower(text));
}

void MakeAsciiTitlecase(std::string* s, absl::string_view delimiters) {
  bool upper_next = true;
  for (char& c : *s) {
    // Tested before the byte may change: with delimiter "x", upper-casing first would hide the
    // leading "x" of "xaxb".
    const bool delimiter = delimiters.find(c) != absl::string_view::npos;
    if (upper_next) c = absl::ascii_toupper(c);
    upper_next = delimiter;
  }
}

std::string MakeAsciiTitlecase(absl::string_view s, absl::string_view delimiters) {
  std::string copy(s);
  MakeAsciiTitlecase(&copy, delimiters);
  return copy;
}

}  // namespace TOLVAx_strings

// Shell-style glob patterns: escaping, translation into anchored RE2
// regular expressions, and brace expansion.
//
//   util::GlobOptions options;
//   options.match_leading_underscore = true;
//   util::GlobToRegexp("*.txt", options);  // ^(?:[^/.]\.*)*\.txt$
//
//   std::vector<std::string> out;
//   util::ExpandBraces("a{b,c}d", &out);   // abd, acd
//
// Special characters are "*", "?", "[" and the backslash. Nothing here
// fails: malformed brackets and braces are taken literally or closed at the
// end of the pattern.
#ifndef UTIL_GLOB_H_
#define UTIL_GLOB_H_

#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace util {

struct GlobOptions {
  // A wildcard may match a "." at the start of a path component.
  bool match_leading_dot = false;
  // The same for "_".
  bool match_leading_underscore = false;
  // "**" may match across "/".
  bool double_star = false;
};

// RE2 fragments by flags, [dot and underscore allowed, underscore not
// allowed, dot not allowed, neither], and by position: the second index is
// "inside a component" then "at the start of one", per form.
extern const char* const kQuestionMarkRegexp[4][2];
// star, star at start, star-question, star-question at start.
extern const char* const kSingleStarRegexp[4][4];
// double star, double-star-question and double-star-slash, each inside and
// at start.
extern const char* const kDoubleStarRegexp[4][6];

// A backslash before every special character.
std::string GlobEscape(absl::string_view text);

// *out = pattern with each backslash pair replaced by the escaped
// character. False when the pattern holds an unescaped "*", "?" or "[" or
// ends in a lone backslash (those are still copied).
bool GlobUnescape(absl::string_view pattern, std::string* out);

// Drops backslashes that escape non-special characters.
std::string CleanUpGlob(absl::string_view pattern);

// An anchored regular expression ("^...$") matching what the glob matches.
std::string GlobToRegexp(absl::string_view pattern, const GlobOptions& options);

// Appends every brace expansion of the pattern to *out, in order; nested
// and later braces expand too.
void ExpandBraces(absl::string_view pattern, std::vector<std::string>* out);

}  // namespace util

#endif  // UTIL_GLOB_H_

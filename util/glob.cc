/*
 * Rewrites shell-style globs as text, either into regular expressions or into simpler globs, with
 * pure functions that share no state. GlobToRegexp walks the pattern once, carrying along whether
 * the next token sits at the start of a path component. The option flags pick a table row, and the
 * wildcard form together with that position picks the column, so the leading-dot and
 * leading-underscore rules live in the tables. The translator escapes braces as literals, so
 * ExpandBraces has to run first where brace lists are wanted.
 */
#include "util/glob.h"

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"

namespace util {

const char* const kQuestionMarkRegexp[4][2] = {
    {"[^/]", "[^/]"},
    {"[^/]", "[^/_]"},
    {"[^/]", "[^/.]"},
    {"[^/]", "[^/._]"},
};

// A group such as [^/.]\.* admits dots only after some other character, so the fragment matches
// "a..b" but no text that begins with a dot. This does the work of a lookahead, which RE2 lacks.
const char* const kSingleStarRegexp[4][4] = {
    {"[^/]*", "[^/]*", "[^/]+", "[^/]+"},
    {"[^/]*", "(?:[^/_]_*)*", "[^/]+", "[^/_][^/]*"},
    {"[^/]*", "(?:[^/.]\\.*)*", "[^/]+", "[^/.][^/]*"},
    {"[^/]*", "(?:[^/._][._]*)*", "[^/]+", "[^/._][^/]*"},
};

const char* const kDoubleStarRegexp[4][6] = {
    {".*", ".*", ".*[^/]", ".*[^/]", ".*/", "(?:.*/|)"},
    {"_*(?:/|[^/_]_*)*", "(?:/|[^/_]_*)*",
     "(?:[^/]+|[^/]*(?:/+[^/_][^/]*)+)", "(?:/|[^/_]_*)*[^/_]_*",
     "_*(?:/|[^/_]_*)*/", "(?:(?:/|[^/_]_*)*/|)"},
    {"\\.*(?:/|[^/.]\\.*)*", "(?:/|[^/.]\\.*)*",
     "(?:[^/]+|[^/]*(?:/+[^/.][^/]*)+)", "(?:/|[^/.]\\.*)*[^/.]\\.*",
     "\\.*(?:/|[^/.]\\.*)*/", "(?:(?:/|[^/.]\\.*)*/|)"},
    {"[._]*(?:/|[^/._][._]*)*", "(?:/|[^/._][._]*)*",
     "(?:[^/]+|[^/]*(?:/+[^/._][^/]*)+)", "(?:/|[^/._][._]*)*[^/._][._]*",
     "[._]*(?:/|[^/._][._]*)*/", "(?:(?:/|[^/._][._]*)*/|)"},
};

namespace {

bool IsSpecial(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// "[...]" from pattern[i] == '['; returns the index after the class.
size_t AppendCharClass(absl::string_view p, size_t i, std::string* out) {
  size_t j = i + 1;
  out->push_back('[');
  bool negated = false;
  // The caller has checked that two more characters follow the bracket, so p[j] exists. Listing
  // the slash keeps a negated class from matching a separator.
  if (p[j] == '^' || p[j] == '!') {
    out->append("^/");
    negated = true;
    ++j;
  }
  while (j < p.size()) {
    const char c = p[j];
    if (c == ']') {
      ++j;
      break;
    }
    if (c == '[' && j + 1 < p.size() && p[j + 1] == ':') {
      out->append("\\[");  // no POSIX class names
      ++j;
      continue;
    }
    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
      const char x = c;
      const char y = p[j + 2];
      j += 3;
      // The slash sits between "." and "0", so a range spanning it is cut there: " -0" becomes "
      // -.0-0". A negated class needs no cut, because it already lists the slash.
      if (!negated && x < '0' && y > '.') {
        // Never let a range match "/".
        if (x < '/') absl::StrAppend(out, absl::string_view(&x, 1), "-.");
        if (y >= '0') absl::StrAppend(out, "0-", absl::string_view(&y, 1));
        continue;
      }
      out->push_back(x);
      out->push_back('-');
      out->push_back(y);
      continue;
    }
    ++j;
    if (c == '/') continue;
    // Members are literal: a backslash would escape the closing bracket in
    // RE2, and a "-" next to "^/" or another member would form a range.
    if (c == '\\' || c == '-') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back(']');
  return j;
}

}  // namespace

std::string GlobEscape(absl::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (IsSpecial(c)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool GlobUnescape(absl::string_view pattern, std::string* out) {
  out->clear();
  bool literal = true;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 == pattern.size()) {
        out->push_back(c);
        literal = false;
        break;
      }
      out->push_back(pattern[++i]);
      continue;
    }
    if (c == '*' || c == '?' || c == '[') literal = false;
    out->push_back(c);
  }
  return literal;
}

std::string CleanUpGlob(absl::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[++i];
      if (IsSpecial(next)) out.push_back('\\');
      out.push_back(next);
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::string GlobToRegexp(absl::string_view p, const GlobOptions& options) {
  const int row = (options.match_leading_dot ? 0 : 2) +
                  (options.match_leading_underscore ? 0 : 1);
  std::string out = "^";
  bool at_start = true;
  size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    bool next_at_start = false;
    switch (c) {
      case '$': case '(': case ')': case '+': case '.':
      case '^': case '{': case '|': case '}':
        out.push_back('\\');
        out.push_back(c);
        ++i;
        break;
      case '?':
        out.append(kQuestionMarkRegexp[row][at_start ? 1 : 0]);
        ++i;
        break;
      case '*': {
        size_t stars = 0;
        while (i < p.size() && p[i] == '*') {
          ++stars;
          ++i;
        }
        const bool doubled = options.double_star && stars >= 2;
        int form = 0;  // 0 star, 1 star-question, 2 star-slash (doubled only)
        // The "?" is absorbed because a star at a component start may match nothing, which would
        // leave the "?" to accept a leading dot under the laxer inside rule. Further question
        // marks are handled as separate tokens.
        if (i < p.size() && p[i] == '?') {
          form = 1;
          ++i;
        } else if (doubled && i < p.size() && p[i] == '/') {
          form = 2;
          ++i;
          next_at_start = true;
        }
        const int column = 2 * form + (at_start ? 1 : 0);
        out.append(doubled ? kDoubleStarRegexp[row][column]
                           : kSingleStarRegexp[row][column]);
        break;
      }
      case '[': {
        // Searching from i + 2 makes the bracket of "[]" a literal. Classes ignore the
        // leading-character flags: "[!a]" can match a leading dot.
        const bool has_class = p.size() - i >= 3 &&
                               p.find(']', i + 2) != absl::string_view::npos;
        if (!has_class) {
          out.append("\\[");
          ++i;
          break;
        }
        i = AppendCharClass(p, i, &out);
        break;
      }
      case '\\':
        if (i + 1 == p.size()) {
          out.append("\\\\");
          ++i;
        } else if (absl::ascii_isalnum(p[i + 1])) {
          // RE2 gives some escaped letters and digits a meaning, as in "\d", so the backslash is
          // dropped. The jump skips the update of at_start, leaving the position unchanged.
          ++i;  // the letter or digit follows as an ordinary character
          continue;
        } else {
          out.append(p.substr(i, 2).data(), 2);
          i += 2;
        }
        break;
      default:
        out.push_back(c);
        ++i;
        next_at_start = c == '/';
        break;
    }
    at_start = next_at_start;
  }
  out.push_back('$');
  return out;
}

// Expands the first list, then recurses on prefix + alternative + suffix. Each level removes one
// "{", so the recursion ends, and the first list varies slowest in the output.
void ExpandBraces(absl::string_view pattern, std::vector<std::string>* out) {
  const size_t open = pattern.find('{');
  if (open == absl::string_view::npos) {
    out->emplace_back(pattern);
    return;
  }
  const absl::string_view prefix = pattern.substr(0, open);
  std::vector<absl::string_view> alternatives;
  absl::string_view suffix;
  int depth = 1;
  size_t start = open + 1;
  size_t i = open + 1;
  for (; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // Inner lists are carried whole into the recursion: "a{b{c,d},e}" first becomes "ab{c,d}" and
    // "ae".
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth == 1) break;
      --depth;
    } else if (c == ',' && depth == 1) {
      alternatives.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  // An unclosed list runs to the end of the pattern.
  alternatives.push_back(pattern.substr(start, i - start));
  if (i < pattern.size()) suffix = pattern.substr(i + 1);
  for (absl::string_view alternative : alternatives) {
    ExpandBraces(absl::StrCat(prefix, alternative, suffix), out);
  }
}

}  // namespace util

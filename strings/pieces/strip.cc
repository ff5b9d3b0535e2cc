/*
 * Removes or inserts characters in strings, mostly in place. Bracket and tag stripping share one
 * segment scanner and differ in how they treat an unclosed opener. The std::string trimmers
 * measure with the string_view trimmers and then cut the string, and the character removers
 * compact the kept characters towards the front. Functions that build a separate result swap it in
 * at the end.
 */
#include "strings/pieces/strip.h"

#include <cstring>


namespace TOLVAx_strings {
namespace {

// Removes the segments from `open` through the next `close`. An unclosed
// `open` is kept with the rest when `keep_unclosed`, else dropped with it.
void StripSegments(char open, char close, bool keep_unclosed, std::string* s) {
  // For '{' and '}', "a{b}c{d" becomes "ac{d" when the unclosed part is kept and "ac" when it is
  // dropped.
  std::string out;
  size_t pos = 0;
  while (pos < s->size()) {
    const size_t start = s->find(open, pos);
    if (start == std::string::npos) {
      out.append(*s, pos, std::string::npos);
      break;
    }
    // The first closer ends the segment, so nesting is not tracked: "{a{b}c}" leaves "c}".
    const size_t end = s->find(close, start + 1);
    if (end == std::string::npos) {
      out.append(*s, pos, keep_unclosed ? std::string::npos : start - pos);
      break;
    }
    out.append(*s, pos, start - pos);
    pos = end + 1;
  }
  s->swap(out);
}

}  // namespace

bool StripTrailingNewline(std::string* s) {
  if (s->empty() || s->back() != '\n') return false;
  s->pop_back();
  // A '\r' goes only together with a '\n': "ab\r\n" becomes "ab", but "ab\r" is left alone.
  if (!s->empty() && s->back() == '\r') s->pop_back();
  return true;
}

void StripBrackets(char open, char close, std::string* s) {
  StripSegments(open, close, /*keep_unclosed=*/true, s);
}

void StripCurlyBraces(std::string* s) { StripBrackets('{', '}', s); }

void StripMarkupTags(std::string* s) { StripSegments('<', '>', /*keep_unclosed=*/false, s); }

std::string OutputWithMarkupTagsStripped(const std::string& s) {
  std::string copy = s;
  StripMarkupTags(&copy);
  return copy;
}

size_t TrimStringLeft(absl::string_view* s, absl::string_view chars) {
  size_t n = 0;
  while (n < s->size() && chars.find((*s)[n]) != absl::string_view::npos) ++n;
  s->remove_prefix(n);
  return n;
}

size_t TrimStringRight(absl::string_view* s, absl::string_view chars) {
  size_t n = 0;
  while (n < s->size() && chars.find((*s)[s->size() - 1 - n]) != absl::string_view::npos) ++n;
  s->remove_suffix(n);
  return n;
}

size_t TrimStringLeft(std::string* s, absl::string_view chars) {
  absl::string_view view(*s);
  const size_t n = TrimStringLeft(&view, chars);
  // The view refers to the string's old contents, so it is not used after this edit.
  s->erase(0, n);
  return n;
}

size_t TrimStringRight(std::string* s, absl::string_view chars) {
  absl::string_view view(*s);
  const size_t n = TrimStringRight(&view, chars);
  s->resize(s->size() - n);
  return n;
}

int strrm(char* s, char c) {
  char* out = s;
  for (const char* in = s; *in != '\0'; ++in) {
    // The write position never passes the read position, so no unread character is overwritten.
    if (*in != c) *out++ = *in;
  }
  *out = '\0';
  return out - s;
}

// Unlike strrm this writes no terminator; bytes past the returned length keep their old values. An
// n of 0 or less changes nothing and returns 0.
int memrm(char* s, int n, char c) {
  char* out = s;
  for (int i = 0; i < n; ++i) {
    if (s[i] != c) *out++ = s[i];
  }
  return out - s;
}

int strrmm(char* s, const char* chars) {
  char* out = s;
  for (const char* in = s; *in != '\0'; ++in) {
    // The loop stops at the NUL, so strchr is never asked for one and cannot match the terminator
    // of chars.
    if (std::strchr(chars, *in) == nullptr) *out++ = *in;
  }
  *out = '\0';
  return out - s;
}

int strrmm(std::string* s, const std::string& chars) {
  if (s->empty() || chars.empty()) return s->size();
  size_t out = 0;
  for (char c : *s) {
    if (chars.find(c) == std::string::npos) (*s)[out++] = c;
  }
  s->resize(out);
  return out;
}

int StripDupCharacters(std::string* s, char c, int start) {
  if (start < 0) start = 0;
  if (static_cast<size_t>(start) >= s->size()) return 0;
  size_t out = start;
  for (size_t in = start; in < s->size(); ++in) {
    // Characters before start are not compared, so the first c at or after it stays: "aaab" with c
    // = 'a' and start = 1 becomes "aab" and returns 1.
    if ((*s)[in] == c && out > static_cast<size_t>(start) && (*s)[out - 1] == c) continue;
    (*s)[out++] = (*s)[in];
  }
  const int removed = s->size() - out;
  s->resize(out);
  return removed;
}

void TrimRunsInString(std::string* s, absl::string_view chars) {
  if (chars.empty()) return;
  const auto in_chars = [chars](char c) { return chars.find(c) != absl::string_view::npos; };
  std::string out;
  bool pending_run = false;
  for (char c : *s) {
    if (in_chars(c)) {
      pending_run = true;
      continue;
    }
    // A run is written only once a later character follows it, which drops leading and trailing
    // runs. With chars " ,", the text ", a ,b " becomes "a b".
    if (pending_run && !out.empty()) out.push_back(chars[0]);
    pending_run = false;
    out.push_back(c);
  }
  s->swap(out);
}

// The count constructor is needed: a "\0" literal would convert to an empty set, and strrmm would
// then remove nothing.
void RemoveNullsInString(std::string* s) { strrmm(s, std::string(1, '\0')); }

void UniformInsertString(std::string* s, int interval, const char* separator) {
  const size_t separator_size = separator == nullptr ? 0 : std::strlen(separator);
  if (interval <= 0 || s->empty() || separator_size == 0) return;
  std::string out;
  // Separators go only between chunks: 7 characters at interval 3 need (7 - 1) / 3 = 2, as in
  // "abc-def-g", and 6 characters need just one.
  out.reserve(s->size() + (s->size() - 1) / interval * separator_size);
  for (size_t pos = 0; pos < s->size(); pos += interval) {
    if (pos > 0) out.append(separator, separator_size);
    // append stops at the end of the string, so the last chunk may be shorter than interval.
    out.append(*s, pos, interval);
  }
  s->swap(out);
}

}  // namespace TOLVAx_strings

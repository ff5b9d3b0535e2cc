/*
 * Shrinks string views from either end and searches without regard to ASCII case. The views are
 * only narrowed and no text is copied, so the characters must outlive them. The consuming
 * functions return what they removed, or whether they could.
 */
#include "strings/encoding/view_consume.h"

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"

namespace TOLVAx_strings {

size_t RemoveLeadingWhitespace(absl::string_view* text) {
  size_t n = 0;
  while (n < text->size() && absl::ascii_isspace((*text)[n])) ++n;
  text->remove_prefix(n);
  return n;
}

size_t RemoveTrailingWhitespace(absl::string_view* text) {
  size_t n = 0;
  // The bound on `n` is tested first, so the index cannot wrap below zero.
  while (n < text->size() &&
         absl::ascii_isspace((*text)[text->size() - 1 - n])) {
    ++n;
  }
  text->remove_suffix(n);
  return n;
}

size_t RemoveWhitespaceContext(absl::string_view* text) {
  // The two calls may run in either order; the sum is the same, as the second sees what the first
  // left.
  return RemoveLeadingWhitespace(text) + RemoveTrailingWhitespace(text);
}

size_t RemoveUntil(absl::string_view* text, char c) {
  const size_t pos = text->find(c);
  const size_t n = pos == absl::string_view::npos ? text->size() : pos + 1;
  text->remove_prefix(n);
  return n;
}

bool ConsumeLeadingDigits(absl::string_view* text, uint64_t* value) {
  uint64_t v = 0;
  size_t n = 0;
  while (n < text->size() && absl::ascii_isdigit((*text)[n])) {
    const uint64_t next = v * 10 + static_cast<uint64_t>((*text)[n] - '0');
    // A wrapped product is always less than eight times the old value.
    if (next / 8 < v) return false;
    v = next;
    ++n;
  }
  if (n == 0) return false;
  // The view and `value` change only here, after the whole run has passed.
  text->remove_prefix(n);
  *value = v;
  return true;
}

size_t FindIgnoreCase(absl::string_view haystack, absl::string_view needle,
                      size_t pos) {
  // Needed before the next test, whose subtraction would otherwise wrap.
  if (pos > haystack.size()) return absl::string_view::npos;
  if (needle.size() > haystack.size() - pos) return absl::string_view::npos;
  // Last start at which the needle fits: 6 for five letters in eleven.
  const size_t last = haystack.size() - needle.size();
  for (size_t i = pos; i <= last; ++i) {
    if (absl::EqualsIgnoreCase(haystack.substr(i, needle.size()), needle)) {
      return i;
    }
  }
  return absl::string_view::npos;
}

}  // namespace TOLVAx_strings

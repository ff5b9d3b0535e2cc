/*
 * These functions scan a view byte by byte or with find, and return positions, flags or views into
 * the same text, so nothing is copied and a returned view lives no longer than the text.
 */
#include "strings/pieces/text_search.h"

#include "absl/log/check.h"
#include "absl/strings/ascii.h"

namespace TOLVAx_strings {
namespace {

bool IsIdentifierStart(char c) { return absl::ascii_isalpha(c) || c == '_'; }
bool IsIdentifierByte(char c) { return absl::ascii_isalnum(c) || c == '_'; }

}  // namespace

size_t CountSubstring(absl::string_view text, absl::string_view substring) {
  CHECK(substring.length() > 0);
  size_t count = 0;
  // Restarting one byte after the match start, not after its end, lets matches overlap: "abab" is
  // found twice in "ababab", at 0 and 2.
  for (size_t pos = text.find(substring); pos != absl::string_view::npos;
       pos = text.find(substring, pos + 1)) {
    ++count;
  }
  return count;
}

size_t FindNth(absl::string_view text, char c, int n) {
  if (n <= 0) return absl::string_view::npos;
  size_t pos = text.find(c);
  while (pos != absl::string_view::npos && --n > 0) pos = text.find(c, pos + 1);
  return pos;
}

size_t ReverseFindNth(absl::string_view text, char c, int n) {
  if (n <= 0) return absl::string_view::npos;
  size_t pos = text.rfind(c);
  while (pos != absl::string_view::npos && --n > 0) {
    // At position 0, pos - 1 would wrap around to npos and rfind would start again from the end.
    if (pos == 0) return absl::string_view::npos;
    pos = text.rfind(c, pos - 1);
  }
  return pos;
}

absl::string_view FindEol(absl::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') return text.substr(i, 1);
    if (text[i] == '\r') {
      return text.substr(i, i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1);
    }
  }
  return text.substr(text.size());
}

bool ContainsWhitespace(absl::string_view text) {
  for (char c : text) {
    if (absl::ascii_isspace(c)) return true;
  }
  return false;
}

bool OnlyWhitespace(absl::string_view text) {
  for (char c : text) {
    if (!absl::ascii_isspace(c)) return false;
  }
  return true;
}

bool IsPrint(absl::string_view text) {
  for (char c : text) {
    // Bytes above 0x7F fail whether char is signed (they are negative) or unsigned (they exceed
    // 0x7E).
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

absl::string_view ScanForFirstWord(absl::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && absl::ascii_isspace(text[begin])) ++begin;
  size_t end = begin;
  while (end < text.size() && !absl::ascii_isspace(text[end])) ++end;
  return text.substr(begin, end - begin);
}

bool AdvanceIdentifier(absl::string_view* text) {
  if (text->empty() || !IsIdentifierStart((*text)[0])) return false;
  size_t end = 1;
  while (end < text->size() && IsIdentifierByte((*text)[end])) ++end;
  text->remove_prefix(end);
  return true;
}

// The view is a by-value copy, so consuming it does not affect the caller. "ab-c" leaves "-c" and
// fails.
bool IsIdentifier(absl::string_view text) { return AdvanceIdentifier(&text) && text.empty(); }

}  // namespace TOLVAx_strings

/*
 * Converts numbers by letting strtol or strtof report where they stopped and accepting only white
 * space from there on, and splits text into views that share its bytes.
 */
#include "nlp/pomar/components/common/mobile/lite_strings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace nlp_pomar {
namespace mobile {

bool LiteAtoi(const char* text, int* value) {
  if (text == nullptr) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a valid number.
  errno = 0;
  const long result = std::strtol(text, &end, 0);
  if (errno == ERANGE || result < INT_MIN || result > INT_MAX) return false;
  *value = static_cast<int>(result);
  return end != text && OnlyWhitespaces(end);
}

bool LiteAtof(const char* text, float* value) {
  if (text == nullptr) return false;
  char* end = nullptr;
  *value = std::strtof(text, &end);
  return end != text && OnlyWhitespaces(end);
}

bool OnlyWhitespaces(const char* text) {
  if (text == nullptr) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
        break;
      default:
        return false;
    }
  }
  return true;
}

std::vector<StringPiece> LiteStrSplit(StringPiece text, char delimiter) {
  std::vector<StringPiece> pieces;
  if (text.empty()) return pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == delimiter) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest after the last delimiter is a piece even when empty: "a;" gives "a" and "".
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace mobile
}  // namespace nlp_pomar

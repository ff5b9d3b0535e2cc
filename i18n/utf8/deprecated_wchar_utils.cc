/*
 * Measures UTF-8 text in display columns by decoding one character at a time and adding up
 * UnicodeCharWidth, and finds where a text must be cut to fit a width.
 */
#include "i18n/utf8/deprecated_wchar_utils.h"

#include "absl/log/check.h"
#include "util/utf8/unicode/rune.h"

namespace {


}  // namespace

int UnicodeCharWidth(wchar_t c) {
  // The first test also catches negative values. U+05BE needs its own mention because it lies
  // above 0x4FA.
  if (c < 0x4FA || c == 0x5BE) return 1;
  if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0E00 && c <= 0x0E7F)) return 1;
  if ((c >= 0x05F3 && c <= 0x05F4) || (c >= 0x05D0 && c <= 0x05EA) ||
      (c >= 0x0750 && c <= 0x077F) || (c >= 0xFB50 && c <= 0xFDFF) ||
      (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x1E00 && c <= 0x20AF) ||
      (c >= 0x2100 && c <= 0x213A) || (c >= 0xFF61 && c <= 0xFFDC)) {
    return 1;
  }
  return 2;
}

int UTF8StrWidth(const char* text, int len) {
  CHECK_GE(len, 0);
  int width = 0;
  int i = 0;
  while (i < len) {
    Rune r;
    const int n = charntorune(&r, text + i, len - i);
    // Zero means the character is cut off by len. A NUL byte does not end this loop and counts one
    // column.
    if (n == 0 || IsIllFormedRune(r, n)) break;
    width += UnicodeCharWidth(r);
    i += n;
  }
  return width;
}

int UTF8StrWidth(const char* text) {
  int width = 0;
  while (*text != '\0') {
    Rune r;
    const int n = chartorune(&r, text);
    if (IsIllFormedRune(r, n)) break;
    width += UnicodeCharWidth(r);
    text += n;
  }
  return width;
}

const char* AdvanceUTF8Width(const char* text, int width) {
  if (text == nullptr) return nullptr;
  int total = 0;
  while (*text != '\0') {
    Rune r;
    const int n = chartorune(&r, text);
    if (IsIllFormedRune(r, n)) break;
    const int w = UnicodeCharWidth(r);
    // A wide character is never split: with one column left, a two-column character stays out.
    if (total + w > width) break;
    total += w;
    text += n;
  }
  return text;
}

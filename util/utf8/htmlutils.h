// utf8::HtmlUtils: HTML character references in UTF-8 text.
//
//   int consumed;
//   int cp = utf8::HtmlUtils::ReadEntity("&amp;x", 6, &consumed);  // 38, 5
//
// Named references are those of HTML 4.01 plus a few common extras; numeric
// references to C0 controls and to the Windows-1252 range are repaired the
// way browsers read them.
#ifndef UTIL_UTF8_HTMLUTILS_H_
#define UTIL_UTF8_HTMLUTILS_H_

namespace utf8 {

class HtmlUtils {
 public:
  // Decodes the character reference at the start of `text`: returns its code
  // point and sets `*consumed` to its length (with the closing semicolon,
  // when present). Returns -1 when the text does not start with one;
  // `*consumed` is then 0 if the first byte is not an ampersand, else 1.
  // A name whose code point is below 256 needs no semicolon, any other does.
  static int ReadEntity(const char* text, int len, int* consumed);
};

}  // namespace utf8

#endif  // UTIL_UTF8_HTMLUTILS_H_

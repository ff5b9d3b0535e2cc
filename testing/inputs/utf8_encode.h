// EncodeUtf8: the UTF-8 bytes of one code point, written out bit by bit so
// that tests of the UTF-8 tables have an oracle independent of them. Any
// value up to U+10FFFF is encoded, surrogates included.
#ifndef TESTING_UTF8_ENCODE_H_
#define TESTING_UTF8_ENCODE_H_

#include <string>

inline std::string EncodeUtf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

#endif  // TESTING_UTF8_ENCODE_H_

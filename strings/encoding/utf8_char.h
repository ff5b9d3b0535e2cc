// EncodeUTF8Char: the UTF-8 bytes of one code point. The one encoder of the
// tree: util/utf8's runetochar, which everything above this folder uses,
// writes through it.
//
//   char buf[4];
//   out.append(buf, TOLVAx_strings::EncodeUTF8Char(buf, 0xE9));   // "\xc3\xa9"
#ifndef TOLVA_STRINGS_ENCODING_UTF8_CHAR_H_
#define TOLVA_STRINGS_ENCODING_UTF8_CHAR_H_

namespace TOLVAx_strings {

// Writes the UTF-8 form of the code point `cp` (up to U+10FFFF; surrogates
// are encoded like other values) into `buffer`, which holds at least 4
// bytes; returns the number written (1 to 4).
int EncodeUTF8Char(char* buffer, char32_t cp);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_ENCODING_UTF8_CHAR_H_

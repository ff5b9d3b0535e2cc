/*
 * Encodes a code point by picking the byte count from its range and spreading its bits over a lead
 * byte and six-bit continuation bytes.
 */
#include "strings/encoding/utf8_char.h"

namespace TOLVAx_strings {

int EncodeUTF8Char(char* buffer, char32_t cp) {
  if (cp < 0x80) {
    buffer[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    buffer[0] = static_cast<char>(0xC0 | (cp >> 6));
    buffer[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  // 0x20AC gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2 82 AC.
  if (cp < 0x10000) {
    buffer[0] = static_cast<char>(0xE0 | (cp >> 12));
    buffer[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buffer[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  buffer[0] = static_cast<char>(0xF0 | (cp >> 18));
  buffer[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  buffer[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  buffer[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace TOLVAx_strings

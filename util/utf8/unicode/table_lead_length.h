// The length of a character by its lead byte as the property tables read
// it: below 0x80 one, 110xxxxx two, 1110xxxx three, anything else four.
#ifndef UTIL_UTF8_UNICODE_TABLE_LEAD_LENGTH_H_
#define UTIL_UTF8_UNICODE_TABLE_LEAD_LENGTH_H_

namespace utf8_tables {

inline int TableLeadLength(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  return 4;
}

}  // namespace utf8_tables

#endif  // UTIL_UTF8_UNICODE_TABLE_LEAD_LENGTH_H_

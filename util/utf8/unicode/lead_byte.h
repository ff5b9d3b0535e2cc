// What the first byte of a UTF-8 character says about it, for every walker
// of UTF-8 bytes in the tree (the lowest UTF-8 libraries included).
//
//   while (p < end && UniLib::IsTrailByte(*p)) ++p;
//   const int n = UniLib::LeadByteLength(*p);
#ifndef UTIL_UTF8_UNICODE_LEAD_BYTE_H_
#define UTIL_UTF8_UNICODE_LEAD_BYTE_H_

namespace UniLib {

// Whether the byte is a UTF-8 continuation byte (10xxxxxx).
inline bool IsTrailByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of a character as the high nibble of its first byte announces
// it, without a look at the bytes that follow: 1 for 00..BF (a continuation
// byte counts as one), 2 for C0..DF, 3 for E0..EF, 4 for F0..FF.
inline int LeadByteLength(char c) {
  // One nibble per high nibble of the byte, that of 0 lowest.
  return static_cast<int>(
      (0x4322111111111111ull >> ((static_cast<unsigned char>(c) >> 4) * 4)) &
      0xF);
}

}  // namespace UniLib

#endif  // UTIL_UTF8_UNICODE_LEAD_BYTE_H_

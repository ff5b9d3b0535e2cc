// absl::CharSet: a constexpr set of the 256 byte values, for the Abseil
// releases that do not ship it.
//
//   constexpr absl::CharSet kDelims(",;");
//   constexpr absl::CharSet kWord = absl::CharSet::AsciiAlphanumerics() |
//                                   absl::CharSet::Char('_');
//   if (kDelims.contains(c)) { ... }
#ifndef TOLVA_COMPAT_ABSL_STRINGS_CHARSET_H_
#define TOLVA_COMPAT_ABSL_STRINGS_CHARSET_H_

#include <cstdint>

#include "absl/strings/string_view.h"

namespace absl {

// Holds one bit per byte value in four 64-bit words: byte u is bit u % 64 of word u / 64. The set
// operators therefore work a word at a time, and the constexpr members let whole sets be built at
// compile time.
class CharSet {
 public:
  constexpr CharSet() : bits_{0, 0, 0, 0} {}

  // The bytes of `chars`.
  constexpr explicit CharSet(absl::string_view chars) : bits_{0, 0, 0, 0} {
    // Where char is signed, '\xff' is -1; the cast makes it 255, a valid index.
    for (char c : chars) Add(static_cast<unsigned char>(c));
  }

  constexpr bool contains(char c) const {
    const unsigned char u = static_cast<unsigned char>(c);
    // For ',' (44) this tests bit 44 of word 0; for '\xff' (255), bit 63 of word 3.
    return ((bits_[u / 64] >> (u % 64)) & 1) != 0;
  }

  constexpr bool empty() const {
    return (bits_[0] | bits_[1] | bits_[2] | bits_[3]) == 0;
  }

  static constexpr CharSet Char(char c) {
    CharSet set;
    set.Add(static_cast<unsigned char>(c));
    return set;
  }

  // The bytes from lo through hi (as unsigned values); empty when lo > hi.
  static constexpr CharSet Range(char lo, char hi) {
    CharSet set;
    const unsigned char l = static_cast<unsigned char>(lo);
    const unsigned char h = static_cast<unsigned char>(hi);
    // The counter is wider than a byte so that it can reach 256 and end the loop when h is 255; an
    // unsigned char would wrap to 0 and never stop.
    for (unsigned v = l; v <= h; ++v) set.Add(static_cast<unsigned char>(v));
    return set;
  }

  friend constexpr CharSet operator&(const CharSet& a, const CharSet& b) {
    return CharSet(a.bits_[0] & b.bits_[0], a.bits_[1] & b.bits_[1], a.bits_[2] & b.bits_[2],
                   a.bits_[3] & b.bits_[3]);
  }
  friend constexpr CharSet operator|(const CharSet& a, const CharSet& b) {
    return CharSet(a.bits_[0] | b.bits_[0], a.bits_[1] | b.bits_[1], a.bits_[2] | b.bits_[2],
                   a.bits_[3] | b.bits_[3]);
  }
  friend constexpr CharSet operator~(const CharSet& a) {
    // The words have no spare bits, so inverting them gives exactly the other byte values, those
    // above 127 included.
    return CharSet(~a.bits_[0], ~a.bits_[1], ~a.bits_[2], ~a.bits_[3]);
  }

  static constexpr CharSet AsciiUppercase() { return Range('A', 'Z'); }
  static constexpr CharSet AsciiLowercase() { return Range('a', 'z'); }
  static constexpr CharSet AsciiDigits() { return Range('0', '9'); }
  static constexpr CharSet AsciiAlphabet() { return AsciiUppercase() | AsciiLowercase(); }
  static constexpr CharSet AsciiAlphanumerics() { return AsciiAlphabet() | AsciiDigits(); }
  static constexpr CharSet AsciiHexDigits() {
    return AsciiDigits() | Range('A', 'F') | Range('a', 'f');
  }
  static constexpr CharSet AsciiPrintable() { return Range(0x20, 0x7e); }
  static constexpr CharSet AsciiWhitespace() { return CharSet("\t\n\v\f\r "); }
  static constexpr CharSet AsciiPunctuation() {
    // Of the 95 printable bytes, removing the space and the 62 letters and digits leaves 32.
    return AsciiPrintable() & ~AsciiWhitespace() & ~AsciiAlphanumerics();
  }

 private:
  constexpr CharSet(uint64_t b0, uint64_t b1, uint64_t b2, uint64_t b3)
      : bits_{b0, b1, b2, b3} {}

  // The one must be 64 bits wide, as the shift goes up to 63.
  constexpr void Add(unsigned char u) { bits_[u / 64] |= uint64_t{1} << (u % 64); }

  uint64_t bits_[4];
};

}  // namespace absl

#endif  // TOLVA_COMPAT_ABSL_STRINGS_CHARSET_H_

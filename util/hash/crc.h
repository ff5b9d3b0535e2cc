// CRC: cyclic redundancy checks for any generator polynomial of degree 8 to
// 128, table-driven, with long inputs folded by carry-less multiplication
// where the processor has it (degrees up to 64; the same values).
//
//   const CRC* crc = CRC::Default(32, 0);
//   uint64_t lo, hi;
//   crc->Empty(&lo, &hi);
//   crc->Extend(&lo, &hi, data, size);   // lo holds the 32-bit checksum
//
// Values and polynomials are 128-bit quantities passed as two 64-bit
// halves, `lo` (bits 0-63) and `hi` (bits 64-127); up to degree 64 only
// `lo` matters. Bit order is reflected: bit d-1 is the constant term. A
// register starts at Empty() (the polynomial itself) and is neither
// inverted before nor after, so the checksums of the named standard
// polynomials are not their published check values unless the caller adds
// the usual initial value and final inversion.
//
// Objects from Default() and Standard() are shared, live for the whole
// process and must not be deleted. Every operation is const, so one object
// may serve any number of threads. Bad degrees, zero polynomials and unknown
// names are broken preconditions that end the process.
#ifndef UTIL_HASH_CRC_H_
#define UTIL_HASH_CRC_H_

#include <cstddef>
#include <cstdint>
#include <memory>

class CRC {
 public:
  struct Poly {
    uint64_t lo;
    uint64_t hi;
    int32_t degree;
  };

  // The published polynomials that Standard() knows.
  enum CRCName {
    CRC8_ATM = 0,
    CRC8_8D,
    CRC8_MAXIM,
    CRC8_DVB_S2,
    CRC8_SAE_J1850,
    CRC10_ATM,
    CRC11_FLEXRAY,
    CRC12_TELECOM,
    CRC15_CAN,
    CRC16_CCITT,
    CRC16_DNP,
    CRC16_IBM,
    CRC24_OPENPGP,
    CRC30_CDMA,
    CRC32_IEEE,
    CRC32C,
    CRC32K,
    CRC64_ISO,
    CRC64_ECMA,
  };
  static constexpr int N_STANDARD = 19;
  // Rows of the default-polynomial table (indexed by degree).
  static constexpr int N_POLYS = 129;

  // The shared object for the default polynomial of `degree` (8..128),
  // rolling windows of `roll_length` bytes.
  static const CRC* Default(int32_t degree, size_t roll_length);
  // The shared object for a published polynomial.
  static const CRC* Standard(CRCName name, size_t roll_length);
  // A new object for any polynomial, owned by the caller.
  static std::unique_ptr<CRC> New(uint64_t lo, uint64_t hi, int32_t degree,
                                  size_t roll_length);

  virtual ~CRC();

  // The checksum of the empty string: the polynomial.
  virtual void Empty(uint64_t* lo, uint64_t* hi) const = 0;
  // Advances the checksum over `length` bytes.
  virtual void Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
                      int64_t length) const = 0;
  // As Extend over `length` zero bytes, in time logarithmic in length.
  virtual void ExtendByZeroes(uint64_t* lo, uint64_t* hi,
                              int64_t length) const = 0;
  // Given the checksum of A in (lo, hi) and the checksum of B with B's
  // length, leaves the checksum of A followed by B.
  virtual void Concat(uint64_t* lo, uint64_t* hi, uint64_t b_lo, uint64_t b_hi,
                      int64_t b_length) const;
  // A bijection on degree-bit values and its inverse, for using checksums
  // as well-spread keys.
  virtual void Scramble(uint64_t* lo, uint64_t* hi) const = 0;
  virtual void Unscramble(uint64_t* lo, uint64_t* hi) const = 0;
  // Turns the checksum of a roll_length-byte window starting with o_byte
  // into that of the window moved one byte on, with i_byte appended.
  virtual void Roll(uint64_t* lo, uint64_t* hi, uint8_t o_byte,
                    uint8_t i_byte) const = 0;

 protected:
  CRC() = default;
  CRC(const CRC&) = delete;
  CRC& operator=(const CRC&) = delete;
};

#endif  // UTIL_HASH_CRC_H_

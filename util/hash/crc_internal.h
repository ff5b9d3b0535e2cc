// Internals of the CRC library: the table-driven classes behind CRC, the
// polynomial tables and the cache of shared default objects. Only the CRC
// library and its tests include this header.
#ifndef UTIL_HASH_CRC_INTERNAL_H_
#define UTIL_HASH_CRC_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "util/hash/crc.h"

namespace crc_internal {

using uint128 = unsigned __int128;

struct StandardPoly {
  CRC::CRCName name;
  CRC::Poly poly;
};

// One row per CRC::CRCName, in enum order.
extern const StandardPoly standard_poly_list[CRC::N_STANDARD];
// The default polynomial of each degree (rows 8..128 are used).
extern const CRC::Poly (&poly_list)[CRC::N_POLYS];
// Source of short runs of zero bytes.
extern const uint8_t zeroes[256];

// The row of a name, or nullptr.
const StandardPoly* LookupStandardPolyByName(CRC::CRCName name);

// The shared object of a cache slot (8..128 by degree, 129 + name for the
// standard polynomials) and roll length, made on first request.
const CRC* MakeDefault(int slot, const CRC::Poly& poly, size_t roll_length);

// a = a * b modulo the generator `poly` of `degree` (reflected form).
void PolyMultiply(uint128* a, uint128 b, uint128 poly, int degree);

class CRCImpl : public CRC {
 public:
  // A new object of the class that serves (lo, hi, degree); ends the
  // process for a degree outside 8..128 or a zero polynomial.
  static CRCImpl* NewInternal(uint64_t lo, uint64_t hi, int32_t degree,
                              size_t roll_length);

  ~CRCImpl() override;
  void Empty(uint64_t* lo, uint64_t* hi) const override;
  virtual void InitTables() = 0;

  int32_t degree() const { return degree_; }
  size_t roll_length() const { return roll_length_; }

 protected:
  CRCImpl() = default;

  bool is_default_ = false;
  CRCImpl* next_ = nullptr;  // next object of the same default list
  size_t roll_length_ = 0;
  int32_t degree_ = 0;
  int32_t rotate_ = 0;  // scramble rotation, degree / 2 + 1
  uint64_t poly_lo_ = 0;
  uint64_t poly_hi_ = 0;

  friend const CRC* MakeDefault(int, const CRC::Poly&, size_t);
};

// Degrees 8 to 32: 32-bit values, 4-byte words in four lanes.
class CRC32 : public CRCImpl {
 public:
  void Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
              int64_t length) const override;
  void ExtendByZeroes(uint64_t* lo, uint64_t* hi,
                      int64_t length) const override;
  void Scramble(uint64_t* lo, uint64_t* hi) const override;
  void Unscramble(uint64_t* lo, uint64_t* hi) const override;
  void Roll(uint64_t* lo, uint64_t* hi, uint8_t o_byte,
            uint8_t i_byte) const override;
  void InitTables() override;

 protected:
  uint32_t ExtendValue(uint32_t crc, const uint8_t* p, int64_t n) const;
  uint32_t ExtendByZeroesValue(uint32_t crc, int64_t n) const;

  uint32_t table0_[256];
  uint32_t roll_[256];
  uint32_t zeroes_[256];
  uint32_t table_[4][256];
};

// Degrees 33 to 64: 64-bit values, 8-byte words in four lanes.
class CRC64 : public CRCImpl {
 public:
  void Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
              int64_t length) const override;
  void ExtendByZeroes(uint64_t* lo, uint64_t* hi,
                      int64_t length) const override;
  void Scramble(uint64_t* lo, uint64_t* hi) const override;
  void Unscramble(uint64_t* lo, uint64_t* hi) const override;
  void Roll(uint64_t* lo, uint64_t* hi, uint8_t o_byte,
            uint8_t i_byte) const override;
  void InitTables() override;

 private:
  uint64_t ExtendValue(uint64_t crc, const uint8_t* p, int64_t n) const;

  uint64_t table0_[256];
  uint64_t roll_[256];
  uint64_t zeroes_[256];
  uint64_t table_[8][256];
};

// Degrees 65 to 128: 128-bit values, 4-byte words.
class CRC128 : public CRCImpl {
 public:
  void Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
              int64_t length) const override;
  void ExtendByZeroes(uint64_t* lo, uint64_t* hi,
                      int64_t length) const override;
  void Scramble(uint64_t* lo, uint64_t* hi) const override;
  void Unscramble(uint64_t* lo, uint64_t* hi) const override;
  void Roll(uint64_t* lo, uint64_t* hi, uint8_t o_byte,
            uint8_t i_byte) const override;
  void InitTables() override;

 private:
  uint128 ExtendValue(uint128 crc, const uint8_t* p, int64_t n) const;

  uint128 table0_[256];
  uint128 roll_[256];
  uint128 zeroes_[256];
  uint128 table_[4][256];
};

// CRC-32C (polynomial 0x82F63B78) with the processor's crc32 instruction
// where the running machine has it; the same values as CRC32.
class CRC32AcceleratedX86ARMCombined : public CRC32 {
 public:
  void Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
              int64_t length) const override;
  void ExtendByZeroes(uint64_t* lo, uint64_t* hi,
                      int64_t length) const override;
  // Whether Extend runs on the crc32 instruction on this machine.
  static bool HasHardwareSupport();
};

// An accelerated CRC-32C object when (lo, hi, degree) is that polynomial,
// else nullptr.
std::unique_ptr<CRCImpl> TryNewCRC32AcceleratedX86ARMCombined(uint64_t lo,
                                                              uint64_t hi,
                                                              int32_t degree);
// Carry-less-multiply CRCs are not built here: always nullptr.
std::unique_ptr<CRCImpl> TryNewCRCHWPolyMul(uint64_t lo, uint64_t hi,
                                            int32_t degree);
// One object per accelerated CRC-32C variant.
std::vector<std::unique_ptr<CRC>> NewCRC32AcceleratedX86ARMCombinedAll();

}  // namespace crc_internal

#endif  // UTIL_HASH_CRC_INTERNAL_H_

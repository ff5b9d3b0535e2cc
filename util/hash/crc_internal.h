// Internals of the CRC library: the table-driven and accelerated classes
// behind CRC, the polynomial tables and the cache of shared default
// objects. Only the CRC library, its tests and its benchmark include this
// header.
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
  // A new object of the class that serves (lo, hi, degree) fastest on this
  // processor; ends the process for a degree outside 8..128 or a zero
  // polynomial.
  static CRCImpl* NewInternal(uint64_t lo, uint64_t hi, int32_t degree,
                              size_t roll_length);
  // The same with the table classes only, whatever the processor offers:
  // what the accelerated classes must equal.
  static CRCImpl* NewTableDriven(uint64_t lo, uint64_t hi, int32_t degree,
                                 size_t roll_length);

  ~CRCImpl() override;
  void Empty(uint64_t* lo, uint64_t* hi) const override;
  virtual void InitTables() = 0;

  int32_t degree() const { return degree_; }
  size_t roll_length() const { return roll_length_; }

 protected:
  CRCImpl() = default;

  // Sets the fields and builds the tables of a new object.
  static CRCImpl* Finish(std::unique_ptr<CRCImpl> crc, uint64_t lo,
                         uint64_t hi, int32_t degree, size_t roll_length);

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

 protected:
  uint64_t ExtendValue(uint64_t crc, const uint8_t* p, int64_t n) const;

 private:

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

// Folding by carry-less multiplication (PCLMULQDQ) for degrees up to 64:
// the message is a polynomial, and a 16-byte block multiplied by x^128 or
// x^512 modulo the generator is again at most 16 bytes, so the input is
// folded 64 bytes at a time into a 16-byte remainder with the same checksum,
// which the tables finish. `by4` serves four blocks in flight, `by1` one;
// each holds x^(D+63) and x^(D-1) modulo the generator, 64-bit reflected.
struct FoldConstants {
  uint64_t by4[2];
  uint64_t by1[2];
};

// The constants of the generator whose reflected value (register form) is
// `poly`, of `degree` 8..64.
FoldConstants MakeFoldConstants(uint64_t poly, int degree);
// Whether this processor has PCLMULQDQ.
bool HasCarrylessMultiply();
// Folds the whole 16-byte blocks of the n >= 64 bytes at p, with the
// register value `crc` added to the first, into the 16 bytes at `out`; the
// checksum of `out` from a zero register equals that of the blocks from
// `crc`. Returns the bytes folded. Only where HasCarrylessMultiply().
size_t FoldBlocks(const FoldConstants& k, uint64_t crc, const uint8_t* p,
                  size_t n, uint8_t* out);

// The classes for degrees 8 to 32 and 33 to 64 with folding for inputs of
// kMinFoldLength bytes and more; the tables do the rest, so the values are
// those of CRC32 and CRC64.
inline constexpr int64_t kMinFoldLength = 64;

class CRC32HWPolyMul : public CRC32 {
 public:
  void Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
              int64_t length) const override;
  void InitTables() override;

 private:
  FoldConstants fold_;
};

class CRC64HWPolyMul : public CRC64 {
 public:
  void Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
              int64_t length) const override;
  void InitTables() override;

 private:
  FoldConstants fold_;
};

// CRC-32C (polynomial 0x82F63B78) with the processor's crc32 instruction
// where the running machine has it, long inputs folded first where it also
// multiplies carry-lessly; the same values as CRC32.
class CRC32AcceleratedX86ARMCombined : public CRC32 {
 public:
  void Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
              int64_t length) const override;
  void ExtendByZeroes(uint64_t* lo, uint64_t* hi,
                      int64_t length) const override;
  void InitTables() override;
  // Whether Extend runs on the crc32 instruction on this machine.
  static bool HasHardwareSupport();

 private:
  FoldConstants fold_;
};

// An accelerated CRC-32C object when (lo, hi, degree) is that polynomial,
// else nullptr.
std::unique_ptr<CRCImpl> TryNewCRC32AcceleratedX86ARMCombined(uint64_t lo,
                                                              uint64_t hi,
                                                              int32_t degree);
// A folding object for degrees up to 64 where the processor has
// PCLMULQDQ, else nullptr.
std::unique_ptr<CRCImpl> TryNewCRCHWPolyMul(uint64_t lo, uint64_t hi,
                                            int32_t degree);
// One object per accelerated CRC-32C variant.
std::vector<std::unique_ptr<CRC>> NewCRC32AcceleratedX86ARMCombinedAll();

}  // namespace crc_internal

#endif  // UTIL_HASH_CRC_INTERNAL_H_

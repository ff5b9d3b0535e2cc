// HuffmanCode: length-limited Huffman code lengths built from symbol counts,
// their saved byte form, and TableEncoder, the canonical codes for writing
// symbols LSB first with a BitEncoder.
//
//   const uint32_t counts[] = {1, 1, 2};
//   std::unique_ptr<HuffmanCode> code = HuffmanCode::Create(counts, 3, 27);
//   std::vector<uint8_t> saved;
//   code->Save(&saved);
//   size_t used;
//   auto back = HuffmanCode::SafeRestore(saved.data(), saved.size(), &used);
//
// Saved form (all little-endian): magic 0x7AF663FB, N, one length byte per
// symbol, and a 32-bit check value of everything before it.
#ifndef TOLVA_UTIL_CODING_HUFFMAN_CODE_H_
#define TOLVA_UTIL_CODING_HUFFMAN_CODE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class BitEncoder;

// One 32-bit entry per symbol: the code length in bits 27 to 31 and the code,
// bit-reversed for least-significant-first emission, in bits 0 to 26.
class TableEncoder {
 public:
  int num_symbols() const { return num_symbols_; }
  uint32_t entry(int symbol) const { return entries_[symbol]; }
  int length(int symbol) const { return static_cast<int>(entries_[symbol] >> 27); }
  uint32_t bits(int symbol) const { return entries_[symbol] & ((1u << 27) - 1); }
  // Writes the code of `symbol`.
  void Encode(int symbol, BitEncoder* out) const;

 private:
  friend class HuffmanCode;
  int num_symbols_ = 0;
  std::unique_ptr<uint32_t[]> entries_;
};

class HuffmanCode {
 public:
  static constexpr uint32_t kMagicNumber = 0x7AF663FB;
  // Seed of the saved form's check value.
  static constexpr uint32_t kCheckSeed = 314159265;

  // A code for N symbols with the given counts and no code longer than
  // max_length (at most 27) bits. Counts are halved until that holds.
  static std::unique_ptr<HuffmanCode> Create(const uint32_t* counts, int N,
                                             int max_length);
  // (symbol, frequency) pairs; symbols without a pair count 1. Symbols
  // outside 0..num_symbols-1 are a fatal check.
  static std::unique_ptr<HuffmanCode> CreateFromFreqCountPairs(
      const std::pair<int32_t, uint32_t>* pairs, int count, int num_symbols,
      int max_length);

  // Appends the saved form (N + 12 bytes).
  void Save(std::vector<uint8_t>* out) const;
  // Reads a saved form; null on any defect. On success *consumed is the
  // number of bytes read.
  static std::unique_ptr<HuffmanCode> SafeRestore(const uint8_t* data,
                                                  size_t length,
                                                  size_t* consumed);
  // As SafeRestore, but a defect is fatal.
  static std::unique_ptr<HuffmanCode> Restore(const uint8_t* data,
                                              size_t length, size_t* consumed);

  // Fills `encoder` with the canonical codes: per length, the symbols in
  // index order get descending codes.
  void InitializeEncoder(TableEncoder* encoder) const;

  // Prints the lengths to standard output.
  void Dump(const char* name) const;

  int num_symbols() const { return num_symbols_; }
  int length(int symbol) const { return lengths_[symbol]; }

 private:
  HuffmanCode(int n) : num_symbols_(n), lengths_(new int32_t[n]()) {}

  int32_t num_symbols_;
  std::unique_ptr<int32_t[]> lengths_;
};

#endif  // TOLVA_UTIL_CODING_HUFFMAN_CODE_H_

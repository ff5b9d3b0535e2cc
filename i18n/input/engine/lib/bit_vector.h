// BitVector: a bit vector with rank and select, in marisa-trie's bit-vector
// format (64-bit units, a 12-byte rank entry per 512 bits, the position of
// every 512th zero and one), built in memory or mapped in place from the
// engine's container, where it is a block behind a 64-bit length.
//
//   BitVector bits;
//   for (bool b : {true, false, true}) bits.push_back(b);
//   bits.build(/*enables_select0=*/true, /*enables_select1=*/true);
//   bits.rank1(2);    // 1: ones before position 2
//   bits.select0(0);  // 1: position of the first zero
//
// A mapped vector is accepted only when its units hold its bits and its
// indexes are what the builder makes of those bits, so no query reads
// outside the mapped bytes. Queries out of range answer without reading:
// rank1(i >= size) is the count of ones, select past the last is size().
#ifndef I18N_INPUT_ENGINE_LIB_BIT_VECTOR_H_
#define I18N_INPUT_ENGINE_LIB_BIT_VECTOR_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine {

class BitVector {
 public:
  BitVector() = default;
  BitVector(const BitVector& other) { *this = other; }
  BitVector& operator=(const BitVector& other);

  void push_back(bool bit);
  // Makes the rank index and, when asked, the select tables.
  void build(bool enables_select0, bool enables_select1);
  void clear() { *this = BitVector(); }

  bool operator[](size_t i) const { return ((Unit(i / 64) >> (i % 64)) & 1) != 0; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t num_1s() const { return num_1s_; }
  size_t num_0s() const { return size_ - num_1s_; }
  // Ones (zeros) before position i.
  size_t rank1(size_t i) const;
  size_t rank0(size_t i) const { return (i < size_ ? i : size_) - rank1(i); }
  // Position of the i-th one (zero), counting from 0.
  size_t select1(size_t i) const;
  size_t select0(size_t i) const;

  // Reads the length-prefixed block at the start of `chunk` and maps the
  // vector onto it (no copy); bytes consumed or 0.
  size_t Load(const MemoryChunk& chunk);
  bool Persist(StoragePersisterInterface* persister) const;
  size_t GetSerializedSizeInBytes() const;
  // marisa's serialization of the vector; false (chunk emptied) on failure.
  bool WriteToMemoryChunk(MemoryChunk* chunk) const;

  // Maps marisa's serialization at the start of `data`, which must outlive
  // the vector; bytes consumed (with padding) or 0 for a bad image. Sets
  // `*inconsistent` (when given) when the fields fit but are not what the
  // builder makes of the bits.
  size_t Map(const uint8_t* data, size_t size, bool* inconsistent = nullptr);

  // Which indexes the vector has (an unbuilt vector has none).
  bool has_rank_index() const { return num_ranks_ != 0; }
  bool has_select0_index() const { return num_select0s_ != 0; }
  bool has_select1_index() const { return num_select1s_ != 0; }

 private:
  struct Tables {
    std::vector<uint8_t> ranks;  // 12 bytes an entry
    std::vector<uint32_t> select0s;
    std::vector<uint32_t> select1s;
  };

  uint64_t Unit(size_t u) const {
    uint64_t v;
    std::memcpy(&v, units_ + u * 8, sizeof(v));
    return v;
  }
  uint32_t Select(const uint8_t* table, size_t k) const {
    uint32_t v;
    std::memcpy(&v, table + k * 4, sizeof(v));
    return v;
  }
  // Ones before unit j (0-7) of block k.
  size_t OnesBefore(size_t k, int j) const;
  size_t ScanRank1(size_t i) const;
  size_t SelectIn(bool ones, size_t i) const;
  static void BuildTables(const uint8_t* units, size_t size, bool select0, bool select1,
                          Tables* out);
  void PointAtOwned();
  // Whether the mapped fields are the builder's own.
  bool Consistent(size_t num_units) const;

  // Owned storage of a vector built here.
  std::vector<uint64_t> owned_units_;
  Tables owned_;
  // The serialized form a loaded vector is mapped onto.
  MemoryChunk serialized_;

  const uint8_t* units_ = nullptr;
  size_t num_units_ = 0;
  size_t size_ = 0;
  size_t num_1s_ = 0;
  const uint8_t* ranks_ = nullptr;
  size_t num_ranks_ = 0;
  const uint8_t* select0s_ = nullptr;
  size_t num_select0s_ = 0;
  const uint8_t* select1s_ = nullptr;
  size_t num_select1s_ = 0;
};

}  // namespace i18n_input::engine

#endif  // I18N_INPUT_ENGINE_LIB_BIT_VECTOR_H_

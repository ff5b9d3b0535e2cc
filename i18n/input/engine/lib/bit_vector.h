// BitVector: a bit vector with rank and select, in marisa-trie's bit-vector
// format (64-bit units, a 12-byte rank entry per 512 bits, the position of
// every 512th zero and one), built in memory or mapped in place from the
// engine's container, where it is a block behind a 64-bit length. The
// queries are the shared RankSelect's; this class keeps the file format.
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
#include <vector>

#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/succinct/rank_select.h"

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

  bool operator[](size_t i) const { return bits_[i]; }
  size_t size() const { return bits_.size(); }
  bool empty() const { return bits_.size() == 0; }
  size_t num_1s() const { return bits_.num_1s(); }
  size_t num_0s() const { return bits_.num_0s(); }
  // Ones (zeros) before position i.
  size_t rank1(size_t i) const { return bits_.rank1(i); }
  size_t rank0(size_t i) const { return bits_.rank0(i); }
  // Position of the i-th one (zero), counting from 0.
  size_t select1(size_t i) const { return bits_.select1(i); }
  size_t select0(size_t i) const { return bits_.select0(i); }
  // The rank/select view, for the LOUDS moves.
  const i18n_succinct::RankSelect& bits() const { return bits_; }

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
  bool has_rank_index() const { return bits_.tables().num_ranks != 0; }
  bool has_select0_index() const { return bits_.tables().num_select0s != 0; }
  bool has_select1_index() const { return bits_.tables().num_select1s != 0; }

 private:
  const uint8_t* OwnedBytes() const {
    return reinterpret_cast<const uint8_t*>(owned_units_.data());
  }
  // Copies mapped bits into owned units before they change.
  void OwnUnits();
  // Whether the mapped fields are the builder's own.
  static bool Consistent(const i18n_succinct::RankSelect& mapped);

  // Owned storage of a vector built here.
  std::vector<uint64_t> owned_units_;
  // The serialized form a loaded vector is mapped onto.
  MemoryChunk serialized_;
  i18n_succinct::RankSelect bits_;
};

}  // namespace i18n_input::engine

#endif  // I18N_INPUT_ENGINE_LIB_BIT_VECTOR_H_

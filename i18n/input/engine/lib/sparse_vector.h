// SparseVector<T>: fixed-size values at a few of many dense indices. A
// BitVector marks the indices that have a value; the values sit densely in
// index order and are found by rank. T is `unsigned short` (2-byte values)
// or MemoryChunk (blocks of one common size).
//
//   std::unique_ptr<SparseVector<unsigned short>> v(
//       SparseVector<unsigned short>::Build({{3, 7}, {0, 9}}));
//   unsigned short value;
//   v->Get(3, &value);  // true, 7
//
// On disk: the presence BitVector, the values behind a 64-bit length, and
// the element size (u32).
#ifndef I18N_INPUT_ENGINE_LIB_SPARSE_VECTOR_H_
#define I18N_INPUT_ENGINE_LIB_SPARSE_VECTOR_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "i18n/input/engine/lib/bit_vector.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine {

// A value is located by counting: the number of present indices before an index, times
// element_size_, is the byte position of its value. This holds only while values_ has one slot of
// element_size_ bytes for each set bit of presence_, in index order, which Load checks and Build
// arranges for distinct indices.
template <typename T>
class SparseVector {
  static_assert(std::is_same_v<T, unsigned short> || std::is_same_v<T, MemoryChunk>,
                "2-byte values or memory chunks");

 public:
  using Pair = std::pair<uint64_t, T>;
  // Orders by index alone, so sorting never has to compare two values of type T.
  struct IndexComparator {
    bool operator()(const Pair& a, const Pair& b) const { return a.first < b.first; }
  };

  // Stays invalid until Load succeeds; meanwhile Get and Persist return false and the serialized
  // size is 0.
  SparseVector() = default;
  SparseVector(uint32_t element_size, std::unique_ptr<BitVector> presence, MemoryChunk values)
      : valid_(true),
        element_size_(element_size),
        presence_(std::move(presence)),
        values_(std::move(values)),
        values_base_(values_.GetConstBasePointer()) {}

  // A new vector of the pairs (distinct indices below 2^32), or null.
  static SparseVector* Build(const std::vector<Pair>& pairs) {
    std::vector<Pair> sorted = pairs;
    std::stable_sort(sorted.begin(), sorted.end(), IndexComparator());
    // After sorting, the last pair holds the greatest index, so one test covers them all. The
    // largest index accepted is 4294967294.
    if (!sorted.empty() && sorted.back().first >= UINT32_MAX) return nullptr;
    uint32_t element_size = 2;
    if constexpr (std::is_same_v<T, MemoryChunk>) {
      // The first chunk sets the common size. A size of 2^32 bytes or more is truncated by the
      // cast, no longer equals itself in the loop below, and is refused there.
      element_size = sorted.empty() ? 0 : static_cast<uint32_t>(sorted[0].second.GetSize());
      for (const Pair& p : sorted) {
        if (p.second.GetSize() != element_size) {
          LOG(ERROR) << "The size of all memory chunk objects must be identical";
          return nullptr;
        }
      }
    }
    auto presence = std::make_unique<BitVector>();
    size_t next = 0;
    // Pushes one bit per index and stops once the last pair is placed, so the vector is as long as
    // the greatest index plus one. Indices 0 and 3 give the bits 1, 0, 0, 1. The running time
    // follows the greatest index, not the number of pairs.
    for (uint64_t i = 0; next < sorted.size(); ++i) {
      const bool here = sorted[next].first == i;
      presence->push_back(here);
      while (next < sorted.size() && sorted[next].first == i) ++next;
    }
    presence->build(false, false);
    MemoryChunk values;
    // With no pairs, or with chunks of zero bytes, there is nothing to copy and values stays
    // without a buffer.
    if (!sorted.empty() && element_size != 0) {
      if (!values.Resize(size_t{element_size} * sorted.size())) return nullptr;
      uint8_t* out = values.GetBasePointer();
      if (out == nullptr) return nullptr;
      // Slot k belongs to the k-th smallest index, the order in which Get counts the set bits.
      for (size_t k = 0; k < sorted.size(); ++k) {
        if constexpr (std::is_same_v<T, MemoryChunk>) {
          std::memcpy(out + k * element_size, sorted[k].second.GetConstBasePointer(),
                      element_size);
        } else {
          std::memcpy(out + k * element_size, &sorted[k].second, element_size);
        }
      }
    }
    // The caller owns the result.
    return new SparseVector(element_size, std::move(presence), std::move(values));
  }

  bool IsValid() const { return valid_; }
  uint32_t element_size() const { return element_size_; }
  const BitVector* presence() const { return presence_.get(); }

  // The value at `index`, when there is one.
  bool Get(uint64_t index, T* value) const {
    // The size test must come before the bit is read: the vector ends at the greatest present
    // index, and anything beyond it simply has no value.
    if (!valid_ || index >= presence_->size() || !(*presence_)[index]) return false;
    // For the pairs {0, 9} and {3, 7}, index 3 has one set bit before it, so its 2-byte value
    // starts at byte 1 * 2 = 2.
    const size_t at = presence_->rank1(index) * size_t{element_size_};
    if (at + element_size_ > values_.GetSize()) return false;
    if constexpr (std::is_same_v<T, MemoryChunk>) {
      *value = values_.GetSubChunk(at, element_size_);
    } else {
      // Copying the bytes puts no alignment demand on the stored values.
      std::memcpy(value, values_base_ + at, sizeof(*value));
    }
    return true;
  }

  // Returns the bytes consumed, or 0 on failure. The parts are read into locals and moved into the
  // members only after every check has passed, but a failed call still leaves the vector invalid,
  // even if it held data before.
  size_t Load(const MemoryChunk& chunk) {
    valid_ = false;
    auto presence = std::make_unique<BitVector>();
    size_t offset = 0;
    MemoryChunk values;
    uint32_t element_size;
    if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, presence.get()) == 0 ||
        !buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, &offset, &values) ||
        !buffer_utils::ReadFromPtr(chunk.GetConstBasePointer(), chunk.GetSize(), 4, &offset,
                                   &element_size)) {
      return 0;
    }
    // Every present index must have its value.
    if (uint64_t{element_size} * presence->num_1s() != values.GetSize()) return 0;
    // Get copies sizeof(unsigned short) bytes per value, so another stored element size would make
    // it read across slots.
    if constexpr (std::is_same_v<T, unsigned short>) {
      if (element_size != sizeof(unsigned short)) return 0;
    }
    presence_ = std::move(presence);
    values_ = std::move(values);
    // Taken from the member after the move, so that it matches the chunk now held.
    values_base_ = values_.GetConstBasePointer();
    element_size_ = element_size;
    valid_ = true;
    return offset;
  }

  // Writes the parts in the order Load reads them. A failed append stops the chain, leaving what
  // was already written in the persister.
  bool Persist(StoragePersisterInterface* persister) const {
    if (!valid_ || persister == nullptr) return false;
    return storage_utils::PersistModelAligned(*presence_, 8, persister) &&
           buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(values_, 8, persister) &&
           persister->Append(&element_size_, 4);
  }

  size_t GetSerializedSizeInBytes() const {
    if (!valid_) return 0;
    const size_t v = values_.GetSize();
    // After the presence bits come the 8-byte length, the padded values and the 4-byte element
    // size. Three 2-byte values take 8 + 6 + 2 + 4 = 20 bytes there.
    return presence_->GetSerializedSizeInBytes() + 8 + v + buffer_utils::Padding(v, 8) + 4;
  }

 private:
  bool valid_ = false;
  uint32_t element_size_ = 0;
  std::unique_ptr<BitVector> presence_;
  MemoryChunk values_;
  // Caches the start of values_ and must be set again whenever values_ is replaced. It is declared
  // after values_ because the constructor initializes it from that member.
  const uint8_t* values_base_ = nullptr;
};

}  // namespace i18n_input::engine

#endif  // I18N_INPUT_ENGINE_LIB_SPARSE_VECTOR_H_

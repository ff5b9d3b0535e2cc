// ExistenceFilter: a Bloom filter over 64-bit keys (fingerprints of words).
// Probe i of a key is the key rotated right by 8 × i bits, taken modulo the
// number of bits; a key that was inserted always tests present, others may.
//
//   ExistenceFilter filter;
//   filter.InitializeWithOptimalParameters(1000, 0.01);
//   filter.Insert(Fingerprint2011(w.data(), w.size()));
//   bool maybe = filter.Exists(Fingerprint2011(w.data(), w.size()));  // true
//
// Stored form (little-endian): num_hashes (32 bits, then 4 zero bytes),
// num_bits (64 bits), the bit array behind its 64-bit byte length, zero bytes
// up to a multiple of 8. Bit b is bit b % 8 of byte b / 8. A loaded filter
// reads its bits in place from the chunk.
#ifndef I18N_INPUT_ENGINE_LIB_EXISTENCE_FILTER_H_
#define I18N_INPUT_ENGINE_LIB_EXISTENCE_FILTER_H_

#include <cstddef>
#include <cstdint>

#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine {

class ExistenceFilter {
 public:
  // Not initialized, no probes: every key tests present.
  ExistenceFilter() = default;
  // Shares the other filter's bits; the first Insert into either makes its
  // bits its own.
  ExistenceFilter(const ExistenceFilter& other);
  ExistenceFilter& operator=(const ExistenceFilter&) = delete;

  // Sizes the filter for `n` keys at the false-positive rate `p`: the number
  // of probes (1 to 7) that needs the fewest bits, and a byte count moved off
  // powers of two and multiples of 3, 5 and 17. n <= 0 gives one probe over
  // one byte; so does a rate that is not above 0, after an error log line.
  void InitializeWithOptimalParameters(int n, double p);
  // `k` probes over 8 × `bytes` bits, all clear.
  void Initialize(int k, unsigned long bytes);

  void Insert(uint64_t key);
  // True when every probe's bit is set (always, without probes; never for a
  // filter with probes but no bits).
  bool Exists(uint64_t key) const;

  // Bytes consumed (padding included), 0 on failure after an error log line.
  // A filter whose bit count is 0 or beyond its bit array is refused.
  size_t Load(const MemoryChunk& chunk);
  bool Persist(StoragePersisterInterface* persister) const;
  size_t GetSerializedSizeInBytes() const;

  bool initialized() const { return initialized_; }
  int num_hashes() const { return num_hashes_; }
  uint64_t num_bits() const { return num_bits_; }
  size_t num_bytes() const { return bits_.GetSize(); }

 private:
  // Probes past the eighth repeat the first eight: a rotation by 64 bits is
  // the key itself.
  int EffectiveProbes() const { return num_hashes_ < 8 ? num_hashes_ : 8; }

  bool initialized_ = false;
  int32_t num_hashes_ = 0;
  uint64_t num_bits_ = 0;
  MemoryChunk bits_;
  // Read view of bits_; null when it holds no bytes.
  const uint8_t* data_ = nullptr;
};

}  // namespace i18n_input::engine

#endif  // I18N_INPUT_ENGINE_LIB_EXISTENCE_FILTER_H_

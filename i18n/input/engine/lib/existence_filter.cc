/*
 * Sizes, fills, tests and stores a Bloom filter whose bits live in a chunk. Insert and Exists must
 * walk the same sequence of rotated keys, and must agree with stored files, so a change to one
 * breaks the other. data_ mirrors the start of bits_ and has to be set again whenever bits_ is
 * replaced or its writable pointer is taken.
 */
#include "i18n/input/engine/lib/existence_filter.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "absl/log/log.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine {
namespace {

// Sizes whose factors interact badly with the probe rotation.
bool ExistenceFilterUnluckySize(uint64_t bytes) {
  return bytes % 17 == 0 || bytes % 5 == 0 || bytes % 3 == 0;
}

}  // namespace

ExistenceFilter::ExistenceFilter(const ExistenceFilter& other)
    : initialized_(other.initialized_),
      num_hashes_(other.num_hashes_),
      num_bits_(other.num_bits_),
      bits_(other.bits_),
      data_(bits_.GetConstBasePointer()) {}

void ExistenceFilter::InitializeWithOptimalParameters(int n, double p) {
  // Writing the test as !(p > 0) also catches NaN, which p <= 0 would let through.
  if (n <= 0 || !(p > 0)) {
    if (n > 0) LOG(ERROR) << "False-positive rate must be above 0: " << p;
    Initialize(1, 1);
    return;
  }
  int best_k = 1;
  double best_m = 0;
  for (int k = 1; k <= 7; ++k) {
    // Bits needed for n keys at rate p with k probes: -k × n / ln(1 - p^(1/k)). On a tie the
    // smaller k stays.
    const double m = -(k * static_cast<double>(n)) / std::log(1 - std::pow(p, 1.0 / k));
    if (k == 1 || m < best_m) {
      best_k = k;
      best_m = m;
    }
  }
  uint64_t bytes = static_cast<uint64_t>(std::ceil(best_m * 0.125));
  // 255 is 3 × 5 × 17, so one more than a multiple of it is divisible by none of them: 240 becomes
  // 255 + 1 = 256.
  if (ExistenceFilterUnluckySize(bytes)) bytes = ((bytes + 254) / 255) * 255 + 1;
  // With a power of two, the modulo would keep just the low bits of each rotated key.
  if (std::has_single_bit(bytes)) {
    do {
      bytes += 4;
    } while (std::has_single_bit(bytes) || ExistenceFilterUnluckySize(bytes));
  }
  Initialize(best_k, bytes);
}

void ExistenceFilter::Initialize(int k, unsigned long bytes) {
  num_hashes_ = k;
  num_bits_ = 8 * static_cast<uint64_t>(bytes);
  bits_ = MemoryChunk();
  if (bytes > 0 && !bits_.Resize(bytes)) {
    LOG(ERROR) << "Failed to allocate " << bytes << " bytes of bits";
    // The filter still counts as initialized, but with zero bits Insert does nothing and no modulo
    // by zero can occur.
    num_bits_ = 0;
  }
  data_ = bits_.GetConstBasePointer();
  initialized_ = true;
}

void ExistenceFilter::Insert(uint64_t key) {
  if (num_bits_ == 0) return;
  uint8_t* bits = bits_.GetBasePointer();
  if (bits == nullptr) return;
  // Taking the writable pointer can give shared bits a new place, so the read view must follow it.
  data_ = bits;
  uint64_t v = key;
  for (int i = 0; i < EffectiveProbes(); ++i, v = std::rotr(v, 8)) {
    const uint64_t b = v % num_bits_;
    bits[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
  }
}

bool ExistenceFilter::Exists(uint64_t key) const {
  // This test comes first, so a filter with neither probes nor bits reports every key present.
  if (num_hashes_ < 1) return true;
  if (num_bits_ == 0 || data_ == nullptr) return false;
  uint64_t v = key;
  for (int i = 0; i < EffectiveProbes(); ++i, v = std::rotr(v, 8)) {
    const uint64_t b = v % num_bits_;
    if ((data_[b / 8] & (1u << (b % 8))) == 0) return false;
  }
  return true;
}

size_t ExistenceFilter::Load(const MemoryChunk& chunk) {
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  size_t offset = 0;
  uint64_t hashes_word = 0;
  if (!buffer_utils::ReadFromPtrAligned(base, size, 8, 8, &offset, &hashes_word)) {
    LOG(ERROR) << "Failed to read num_hashes";
    return 0;
  }
  uint64_t num_bits = 0;
  if (!buffer_utils::ReadFromPtr(base, size, 8, &offset, &num_bits)) {
    LOG(ERROR) << "Failed to read bit vector length";
    return 0;
  }
  MemoryChunk bits;
  // The padding after the bits belongs to the filter and must be there.
  if (!buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, &offset, &bits) ||
      offset > size) {
    LOG(ERROR) << "Failed to load bit vector chunk";
    return 0;
  }
  // Every probe reads bit v % num_bits: none may lie past the stored bytes.
  if (num_bits == 0 || num_bits > 8 * static_cast<uint64_t>(bits.GetSize())) {
    LOG(ERROR) << "Invalid bit count " << num_bits << " for " << bits.GetSize()
               << " bytes of bits";
    return 0;
  }
  // Members change only after all checks have passed, so a failed load leaves the filter as it
  // was.
  num_hashes_ = static_cast<int32_t>(static_cast<uint32_t>(hashes_word));
  num_bits_ = num_bits;
  bits_ = std::move(bits);
  data_ = bits_.GetConstBasePointer();
  initialized_ = true;
  return offset;
}

bool ExistenceFilter::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr) return false;
  // Going through uint32_t keeps the upper four bytes zero even for a negative count, which would
  // otherwise be sign-extended.
  const uint64_t hashes_word = static_cast<uint32_t>(num_hashes_);
  return persister->Append(&hashes_word, sizeof(hashes_word)) &&
         persister->Append(&num_bits_, sizeof(num_bits_)) &&
         buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(bits_, 8, persister);
}

size_t ExistenceFilter::GetSerializedSizeInBytes() const {
  // The 24 bytes are the probe count, the bit count and the byte length, 8 each; 3 bytes of bits
  // make 24 + 8 = 32.
  return 24 + buffer_utils::PaddedSize(bits_.GetSize(), 8);
}

}  // namespace i18n_input::engine

// SortedArrayBT: a read-only map from fixed-width byte keys to fixed-width
// byte values, used in place over a blob (nothing copied or decompressed).
//
//   absl::StatusOr<std::unique_ptr<SortedArrayBT>> table =
//       SortedArrayBT::Create(absl::string_view(blob, blob_size));
//   unsigned char value[3];
//   if ((*table)->GetValueByteAligned(key, value)) ...
//
// Blob layout (little-endian 32-bit words): num_keys, ceil_log2_num_keys,
// ka_bits, kb_bits, value_bits, a_size, b_size; then table A, a directory
// of 2^ka_bits + 1 bucket starts, each ceil_log2_num_keys bits wide, packed
// least significant bit first and followed by 4 bytes of padding; then
// table B, num_keys entries of (key without its first ka_bits/8 bytes,
// value), sorted by key within each bucket. The bucket of a key is its
// first ka_bits/8 bytes read as a little-endian number.
//
// The blob must outlive the object. Lookups are const and thread-safe.
#ifndef TOLVA_I18N_CJK_C2C_SORTED_ARRAY_BT_H_
#define TOLVA_I18N_CJK_C2C_SORTED_ARRAY_BT_H_

#include <cstdint>
#include <memory>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace c2c_021606_production {

class SortedArrayBT {
 public:
  // The table over `blob`, or InvalidArgument naming the first rule the
  // blob breaks. Reads the whole directory once.
  static absl::StatusOr<std::unique_ptr<SortedArrayBT>> Create(absl::string_view blob);
  // As Create; null (logged at ERROR) for a malformed blob. Owned by the
  // caller.
  static SortedArrayBT* CreateSortedArray(const char* data, int data_size);

  SortedArrayBT(const SortedArrayBT&) = delete;
  SortedArrayBT& operator=(const SortedArrayBT&) = delete;

  // Looks up the key (key_bytes() bytes) and, when found, writes
  // value_bytes() bytes to `value`.
  bool GetValueByteAligned(const unsigned char* key, unsigned char* value) const;

  uint32_t num_keys() const { return num_keys_; }
  uint32_t ceil_log2_num_keys() const { return ceil_log2_num_keys_; }
  uint32_t ka_bits() const { return ka_bits_; }
  uint32_t kb_bits() const { return kb_bits_; }
  uint32_t value_bits() const { return value_bits_; }
  // Whole key bytes, as a lookup reads them.
  uint32_t key_bytes() const { return ka_bytes_ + kb_bytes_; }
  uint32_t value_bytes() const { return value_bytes_; }

 private:
  SortedArrayBT() = default;

  // Directory number i (i <= 2^ka_bits_).
  uint32_t TableA(uint64_t i) const;

  uint32_t num_keys_ = 0;
  uint32_t ceil_log2_num_keys_ = 0;
  uint32_t ka_bits_ = 0;
  uint32_t kb_bits_ = 0;
  uint32_t value_bits_ = 0;
  const unsigned char* table_a_ = nullptr;
  const unsigned char* table_b_ = nullptr;
  uint32_t ka_bytes_ = 0;
  uint32_t kb_bytes_ = 0;
  uint32_t value_bytes_ = 0;
  uint32_t b_bytes_ = 0;
  uint32_t mask_ = 0;
};

}  // namespace c2c_021606_production

#endif  // TOLVA_I18N_CJK_C2C_SORTED_ARRAY_BT_H_

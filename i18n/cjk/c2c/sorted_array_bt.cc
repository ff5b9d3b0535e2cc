/*
 * Checks a sorted-array blob once and then answers lookups straight from its bytes. Create reads
 * the header, tests sizes and widths, and walks the directory; only a blob that passes becomes an
 * object, so GetValueByteAligned can follow directory numbers without checks of its own. A lookup
 * takes two neighbouring directory numbers through TableA and searches the entries between them by
 * binary search. CreateSortedArray is the same check with a raw pointer and a log line in place of
 * a status.
 */
#include "i18n/cjk/c2c/sorted_array_bt.h"

#include <cstring>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"

namespace c2c_021606_production {
namespace {

constexpr uint64_t kHeaderBytes = 7 * sizeof(uint32_t);

// Reads byte by byte because a blob may start at any address.
uint32_t LoadLittleEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// memcmp's sign for short keys, without the call: most comparisons end at
// the first byte.
inline int CompareSuffix(const unsigned char* a, const unsigned char* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

absl::Status Broken(absl::string_view condition) {
  return absl::InvalidArgumentError(absl::StrCat("malformed sorted array: ", condition));
}

}  // namespace

inline uint32_t SortedArrayBT::TableA(uint64_t i) const {
  const uint64_t bit = i * ceil_log2_num_keys_;
  const uint64_t word = bit / 32;
  const uint32_t shift = bit % 32;
  // With 9-bit numbers, number 3 starts at bit 27: its low 5 bits are the top of word 0 and its
  // other 4 come from word 1, shifted up by 5. The mask then drops the bits of number 4.
  uint64_t v = LoadLittleEndian32(table_a_ + 4 * word) >> shift;
  // A field crossing a word boundary takes its upper bits from the next
  // word; the padding after the last field keeps that read in the table.
  if (shift + ceil_log2_num_keys_ > 32) {
    v |= static_cast<uint64_t>(LoadLittleEndian32(table_a_ + 4 * (word + 1))) << (32 - shift);
  }
  return static_cast<uint32_t>(v & mask_);
}

absl::StatusOr<std::unique_ptr<SortedArrayBT>> SortedArrayBT::Create(absl::string_view blob) {
  const auto* data = reinterpret_cast<const unsigned char*>(blob.data());
  if (blob.size() <= kHeaderBytes) return Broken("data_size > (sizeof(uint32) * 7)");
  uint32_t header[7];
  for (int i = 0; i < 7; ++i) header[i] = LoadLittleEndian32(data + 4 * i);
  const uint32_t a_size = header[5];
  const uint32_t b_size = header[6];
  // kHeaderBytes makes the sum 64-bit, so huge sizes in the header cannot wrap round to the blob's
  // real size.
  if (kHeaderBytes + a_size + b_size != blob.size()) {
    return Broken("(data - orig_data) == data_size");
  }

  std::unique_ptr<SortedArrayBT> t(new SortedArrayBT());
  t->num_keys_ = header[0];
  t->ceil_log2_num_keys_ = header[1];
  t->ka_bits_ = header[2];
  t->kb_bits_ = header[3];
  t->value_bits_ = header[4];
  t->table_a_ = data + kHeaderBytes;
  t->table_b_ = t->table_a_ + a_size;
  const uint32_t w = t->ceil_log2_num_keys_;
  const uint64_t n = t->num_keys_;
  // A width of 0 or above 32 would make the shift undefined: it breaks the
  // same rule.
  if (w == 0 || w > 32 || (uint64_t{1} << (w - 1)) >= n) {
    return Broken("(1u << (ceil_log2_num_keys_ - 1)) < num_keys_");
  }
  if (n > (uint64_t{1} << w)) return Broken("num_keys_ <= (1u << (ceil_log2_num_keys_))");
  if (t->ka_bits_ >= 32) return Broken("ka_bits_ < 32");
  if (w >= 32) return Broken("ceil_log2_num_keys_ < 32");
  t->ka_bytes_ = t->ka_bits_ / 8;
  t->kb_bytes_ = t->kb_bits_ / 8;
  t->value_bytes_ = t->value_bits_ / 8;
  t->mask_ = (1u << w) - 1;
  const uint64_t range_index_a = uint64_t{1} << t->ka_bits_;
  // Must hold before the first TableA call, as it proves that all the directory numbers lie inside
  // the blob. For 300 keys and 8 ka_bits: (257 * 9 + 7) / 8 + 4 = 294.
  if (((range_index_a + 1) * w + 7) / 8 + 4 != a_size) {
    return Broken("((range_index_a + 1) * ceil_log2_num_keys_ + 7) / 8 + 4 == a_size");
  }
  const uint64_t b_bytes = uint64_t{t->kb_bytes_} + t->value_bytes_;
  if (n * b_bytes != b_size) return Broken("(num_keys_ * b_bytes_) == b_size");
  t->b_bytes_ = static_cast<uint32_t>(b_bytes);

  uint32_t previous = 0;
  for (uint64_t i = 0; i < range_index_a; ++i) {
    const uint32_t index_to_table_b = t->TableA(i);
    if (index_to_table_b > n) return Broken("index_to_table_b <= num_keys_");
    // A decreasing directory would only hide keys, but it is not a table
    // the generator writes.
    if (index_to_table_b < previous) return Broken("index_to_table_b >= previous");
    previous = index_to_table_b;
  }
  // Numbers that never decrease and end at n keep every bucket, including the last, within table
  // B.
  if (t->TableA(range_index_a) != n) return Broken("index_to_table_b == num_keys_");
  return t;
}

SortedArrayBT* SortedArrayBT::CreateSortedArray(const char* data, int data_size) {
  // A negative size has to be caught before the cast, which would turn it into a huge one.
  if (data == nullptr || data_size < 0) {
    LOG(ERROR) << "malformed sorted array: no data";
    return nullptr;
  }
  absl::StatusOr<std::unique_ptr<SortedArrayBT>> table =
      Create(absl::string_view(data, static_cast<size_t>(data_size)));
  if (!table.ok()) {
    LOG(ERROR) << table.status().message();
    return nullptr;
  }
  return table->release();
}

bool SortedArrayBT::GetValueByteAligned(const unsigned char* key, unsigned char* value) const {
  uint32_t prefix = 0;
  for (uint32_t i = 0; i < ka_bytes_; ++i) prefix |= static_cast<uint32_t>(key[i]) << (8 * i);
  uint32_t lo = TableA(prefix);
  // The next bucket's start is this bucket's end, which is why the directory holds one number more
  // than there are buckets. An empty bucket gives lo == hi and skips the loop.
  uint32_t hi = TableA(uint64_t{prefix} + 1);
  const unsigned char* suffix = key + ka_bytes_;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const unsigned char* entry = table_b_ + uint64_t{mid} * b_bytes_;
    const int order = CompareSuffix(suffix, entry, kb_bytes_);
    if (order < 0) {
      hi = mid;
    } else if (order > 0) {
      lo = mid + 1;
    } else {
      // The only write to value: after a miss the caller's buffer is as it was.
      std::memcpy(value, entry + kb_bytes_, value_bytes_);
      return true;
    }
  }
  return false;
}

}  // namespace c2c_021606_production

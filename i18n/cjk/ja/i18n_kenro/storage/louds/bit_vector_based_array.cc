/*
 * Open checks the header and indexes the bit vector, and Get then computes an element's place from
 * bit counts alone, without any stored offsets. Sizes that do not fit the data are caught in Get,
 * not in Open.
 */
#include "i18n/cjk/ja/i18n_kenro/storage/louds/bit_vector_based_array.h"

#include <cstdint>
#include <cstring>

#include "absl/log/log.h"
#include "i18n/cjk/ja/i18n_kenro/storage/louds/image_words.h"

namespace i18n_kenro {
namespace storage {
namespace louds {
bool BitVectorBasedArray::Open(const uint8_t* image, size_t length) {
  // A failed Open thus leaves an empty array, for which Get returns null.
  Close();
  if (length < 16) {
    LOG(ERROR) << "bit-vector array image of " << length << " bytes has no header";
    return false;
  }
  if (ReadInt32(image + 12) != 0) {
    LOG(ERROR) << "bit-vector array header's fourth word is not 0";
    return false;
  }
  const int32_t bits_size = ReadInt32(image);
  // The sum is taken in 64 bits so that a large bit size cannot wrap past the check.
  if (bits_size < 0 || 16 + static_cast<uint64_t>(bits_size) > length) {
    LOG(ERROR) << "bit-vector array's bits (" << bits_size << " bytes) run past its " << length
               << " bytes";
    return false;
  }
  // One Select0 an element: a fine select-0 table, no select-1 one.
  if (!index_.Init(image + 16, bits_size, /*select0_blocks=*/1024, /*select1_blocks=*/0)) {
    return false;
  }
  base_size_ = ReadInt32(image + 4);
  step_size_ = ReadInt32(image + 8);
  data_ = image + 16 + bits_size;
  data_length_ = static_cast<int64_t>(length) - 16 - bits_size;
  return true;
}

void BitVectorBasedArray::Close() {
  index_.Reset();
  base_size_ = step_size_ = 0;
  data_ = nullptr;
  data_length_ = 0;
}

const uint8_t* BitVectorBasedArray::Get(size_t index, size_t* length) const {
  if (index >= static_cast<size_t>(index_.CountZeros())) return nullptr;
  const int zero = index_.Select0(static_cast<int>(index) + 1);
  const int64_t ones_before = index_.Rank1(zero);
  // The run of 1-bits after the 0-bit, to the next 0-bit or the end.
  const int64_t run = index_.OnesFrom(zero + 1);
  // With base 2, step 2 and bits 0 1 1 0 0 1, element 1 has its 0-bit at 3 with two ones before
  // it: start 2 + 4 = 6, size 2.
  const int64_t start = base_size_ * static_cast<int64_t>(index) + step_size_ * ones_before;
  const int64_t size = base_size_ + step_size_ * run;
  // Testing start first keeps the subtraction from going negative.
  if (start < 0 || size < 0 || start > data_length_ || size > data_length_ - start) return nullptr;
  *length = static_cast<size_t>(size);
  return data_ + start;
}

}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro

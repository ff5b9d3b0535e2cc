// An array of variable-length byte elements read in place from its image:
// element i is the (i + 1)-th 0-bit of a bit vector and the run of 1-bits
// after it, which add `step` bytes each to the element's `base` bytes.
//
//   BitVectorBasedArray array;
//   if (!array.Open(image, image_length)) return false;
//   size_t length;
//   const uint8_t* element = array.Get(3, &length);  // null when absent
//
// Image: four 32-bit little-endian words (bit-vector bytes N, base, step,
// and 0), the N bytes of bits, then the elements back to back.
#ifndef I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_BIT_VECTOR_BASED_ARRAY_H_
#define I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_BIT_VECTOR_BASED_ARRAY_H_

#include <cstddef>
#include <cstdint>

#include "i18n/cjk/ja/i18n_kenro/storage/louds/simple_succinct_bit_vector_index.h"

namespace i18n_kenro {
namespace storage {
namespace louds {

class BitVectorBasedArray {
 public:
  BitVectorBasedArray() = default;

  // Reads the image of `length` bytes, which must outlive the array. False,
  // with the reason logged, when the fourth word is not 0, the bit vector is
  // not whole 32-bit words or it runs past `length`.
  bool Open(const uint8_t* image, size_t length);
  void Close();

  // Element `index` and its length; null when the array has no such
  // element or it would lie outside the image.
  const uint8_t* Get(size_t index, size_t* length) const;

 private:
  SimpleSuccinctBitVectorIndex index_{32};
  int64_t base_size_ = 0;
  int64_t step_size_ = 0;
  const uint8_t* data_ = nullptr;
  int64_t data_length_ = 0;
};

}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_BIT_VECTOR_BASED_ARRAY_H_

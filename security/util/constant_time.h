// Constant-time comparison of secret byte arrays (MACs, digests, tokens),
// so that the time taken does not reveal where they first differ.
#ifndef SECURITY_UTIL_CONSTANT_TIME_H_
#define SECURITY_UTIL_CONSTANT_TIME_H_

#include <cstddef>

namespace security {

class ConstantTime {
 public:
  // False at once when the lengths differ; otherwise compares every byte.
  static bool AreEqualArrays(const void* a, size_t a_len, const void* b,
                             size_t b_len);
};

}  // namespace security

#endif  // SECURITY_UTIL_CONSTANT_TIME_H_

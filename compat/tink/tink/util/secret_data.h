// SecretData: a byte vector whose memory is wiped (OPENSSL_cleanse) before
// it is given back, for keys and MAC outputs.
//
//   crypto::tink::util::SecretData key = SecretDataFromStringView(text);
//   absl::string_view view = SecretDataAsStringView(key);
#ifndef COMPAT_TINK_TINK_UTIL_SECRET_DATA_H_
#define COMPAT_TINK_TINK_UTIL_SECRET_DATA_H_

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "absl/strings/string_view.h"

namespace crypto {
namespace tink {
namespace util {
namespace internal {

template <typename T>
struct SanitizingAllocator {
  using value_type = T;

  SanitizingAllocator() = default;
  template <typename U>
  SanitizingAllocator(const SanitizingAllocator<U>&) noexcept {}

  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) noexcept {
    OPENSSL_cleanse(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }

  template <typename U>
  bool operator==(const SanitizingAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const SanitizingAllocator<U>&) const noexcept {
    return false;
  }
};

}  // namespace internal

using SecretData = std::vector<uint8_t, internal::SanitizingAllocator<uint8_t>>;

inline SecretData SecretDataFromStringView(absl::string_view s) {
  return SecretData(s.begin(), s.end());
}

inline absl::string_view SecretDataAsStringView(const SecretData& s) {
  return absl::string_view(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace util
}  // namespace tink
}  // namespace crypto

#endif  // COMPAT_TINK_TINK_UTIL_SECRET_DATA_H_

// security::SHA512: the SHA-512 digest (64 bytes) as a MerkleDamgaard hash.
#ifndef SECURITY_UTIL_SHA512_H_
#define SECURITY_UTIL_SHA512_H_

#include <memory>

#include "security/util/merkledamgaard.h"

namespace security {

class SHA512 final : public internal::ForwardingHash {
 public:
  static constexpr int kDigestSize = 64;
  SHA512();
  std::unique_ptr<MerkleDamgaard> Clone() const override;
  absl::string_view GetName() const override { return "SHA512"; }
};

}  // namespace security

#endif  // SECURITY_UTIL_SHA512_H_

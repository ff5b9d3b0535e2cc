// security::SHA256: the SHA-256 digest (32 bytes) as a MerkleDamgaard hash.
#ifndef SECURITY_UTIL_SHA256_H_
#define SECURITY_UTIL_SHA256_H_

#include <memory>

#include "security/util/merkledamgaard.h"

namespace security {

class SHA256 final : public internal::ForwardingHash {
 public:
  static constexpr int kDigestSize = 32;
  SHA256();
  std::unique_ptr<MerkleDamgaard> Clone() const override;
  absl::string_view GetName() const override { return "SHA256"; }
};

}  // namespace security

#endif  // SECURITY_UTIL_SHA256_H_

// security::SHA1: the SHA-1 digest (20 bytes) as a MerkleDamgaard hash.
#ifndef SECURITY_UTIL_SHA1_H_
#define SECURITY_UTIL_SHA1_H_

#include <memory>

#include "security/util/merkledamgaard.h"

namespace security {

class SHA1 final : public internal::ForwardingHash {
 public:
  static constexpr int kDigestSize = 20;
  SHA1();
  std::unique_ptr<MerkleDamgaard> Clone() const override;
  absl::string_view GetName() const override { return "SHA1"; }
};

}  // namespace security

#endif  // SECURITY_UTIL_SHA1_H_

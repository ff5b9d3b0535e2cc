// security::SHA384: the SHA-384 digest (48 bytes) as a MerkleDamgaard hash.
#ifndef SECURITY_UTIL_SHA384_H_
#define SECURITY_UTIL_SHA384_H_

#include <memory>

#include "security/util/merkledamgaard.h"

namespace security {

class SHA384 final : public internal::ForwardingHash {
 public:
  static constexpr int kDigestSize = 48;
  SHA384();
  std::unique_ptr<MerkleDamgaard> Clone() const override;
  absl::string_view GetName() const override { return "SHA384"; }
};

}  // namespace security

#endif  // SECURITY_UTIL_SHA384_H_

// security::SHA224: the SHA-224 digest (28 bytes) as a MerkleDamgaard hash.
#ifndef SECURITY_UTIL_SHA224_H_
#define SECURITY_UTIL_SHA224_H_

#include <memory>

#include "security/util/merkledamgaard.h"

namespace security {

class SHA224 final : public internal::ForwardingHash {
 public:
  static constexpr int kDigestSize = 28;
  SHA224();
  std::unique_ptr<MerkleDamgaard> Clone() const override;
  absl::string_view GetName() const override { return "SHA224"; }
};

}  // namespace security

#endif  // SECURITY_UTIL_SHA224_H_

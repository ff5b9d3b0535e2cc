// security::MD5: the MD5 digest (16 bytes) as a MerkleDamgaard hash.
#ifndef SECURITY_UTIL_MD5_H_
#define SECURITY_UTIL_MD5_H_

#include <memory>

#include "security/util/merkledamgaard.h"

namespace security {

class MD5 final : public internal::ForwardingHash {
 public:
  static constexpr int kDigestSize = 16;
  MD5();
  std::unique_ptr<MerkleDamgaard> Clone() const override;
  absl::string_view GetName() const override { return "MD5"; }
};

}  // namespace security

#endif  // SECURITY_UTIL_MD5_H_

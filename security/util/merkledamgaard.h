// MerkleDamgaard: the interface of the engine's hash objects (SHA-1, SHA-2,
// MD5). An object runs from construction or Reset() through Update() calls
// to Digest(); it then stays finalized, answering the same digest, until
// Reset().
//
//   security::SHA256 h;
//   h.Update(data);
//   std::string digest = h.Digest();  // 32 bytes
#ifndef SECURITY_UTIL_MERKLEDAMGAARD_H_
#define SECURITY_UTIL_MERKLEDAMGAARD_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"

// Severity (0 INFO .. 3 FATAL; below 0 counts as INFO, above 3 as ERROR) of
// the warning logged when Update follows finalization.
ABSL_DECLARE_FLAG(int, merkledamgaard_update_after_digest_severity);

namespace security {

class HashTraits {
 public:
  explicit HashTraits(int digest_size) : digest_size_(digest_size) {}
  virtual ~HashTraits() = default;
  int digest_size() const { return digest_size_; }

 private:
  int digest_size_;
};

class MerkleDamgaard {
 public:
  virtual ~MerkleDamgaard() = default;
  virtual void Reset() = 0;
  virtual void Update(const void* data, int size) = 0;
  // Fed in pieces of at most 2^30 bytes.
  virtual void Update(absl::string_view data) = 0;
  // Finalizes on the first call; the buffer holds DigestSize() bytes.
  virtual const uint8_t* DigestData() = 0;
  virtual int DigestSize() const = 0;
  virtual std::string Digest() = 0;
  virtual const HashTraits& GetTraits() const = 0;
  // Takes over the running state of another object of the same class.
  virtual void CopyState(const MerkleDamgaard& other) = 0;
  virtual std::unique_ptr<MerkleDamgaard> Clone() const = 0;
  virtual absl::string_view GetName() const = 0;
};

namespace internal {

// What the public hash classes share: they own one OpenSSL-backed object and
// forward to it. Cloning a finalized hash ends the process.
class OpenSSLHashBase;

class ForwardingHash : public MerkleDamgaard {
 public:
  ~ForwardingHash() override;
  void Reset() override;
  void Update(const void* data, int size) override;
  void Update(absl::string_view data) override;
  const uint8_t* DigestData() override;
  int DigestSize() const override;
  std::string Digest() override;
  const HashTraits& GetTraits() const override;
  void CopyState(const MerkleDamgaard& other) override;

 protected:
  explicit ForwardingHash(std::unique_ptr<OpenSSLHashBase> h);
  // Copies this object's running state into `clone`.
  std::unique_ptr<MerkleDamgaard> CloneInto(
      std::unique_ptr<ForwardingHash> clone) const;

 private:
  std::unique_ptr<OpenSSLHashBase> h_;
};

}  // namespace internal
}  // namespace security

#endif  // SECURITY_UTIL_MERKLEDAMGAARD_H_

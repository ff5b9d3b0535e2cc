// HMAC objects over SHA-1, SHA-256 and SHA-512 (RFC 2104).
//
//   security::HMAC_SHA256 mac;
//   mac.SetKey(key);
//   mac.Update(message);
//   std::string tag = mac.Digest();  // 32 bytes
//
// An object starts without a key; SetKey starts a MAC, Digest finalizes it,
// and Reset restarts it with the same key. Update or Digest before SetKey
// are logged at ERROR: the data is ignored and the digest is all zeros.
#ifndef SECURITY_UTIL_HMAC_H_
#define SECURITY_UTIL_HMAC_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "tink/util/secret_data.h"

typedef struct hmac_ctx_st HMAC_CTX;
typedef struct evp_md_st EVP_MD;

namespace security {

class HMACTraits {
 public:
  HMACTraits(int32_t input_block_size, int32_t digest_size)
      : input_block_size_(input_block_size), digest_size_(digest_size) {}
  virtual ~HMACTraits() = default;
  virtual int32_t digest_size() const { return digest_size_; }
  virtual int32_t input_block_size() const { return input_block_size_; }

 private:
  int32_t input_block_size_;
  int32_t digest_size_;
};

class MAC {
 public:
  virtual ~MAC() = default;
  virtual void SetKey(const void* key, int size) = 0;
  virtual void SetKey(absl::string_view key) = 0;
  virtual void Reset() = 0;
  virtual void Update(const void* data, int size) = 0;
  virtual void Update(absl::string_view data) = 0;
  // Finalizes on the first call after SetKey/Reset; the buffer holds
  // GetTraits().digest_size() bytes.
  virtual const uint8_t* DigestData() = 0;
  virtual std::string Digest();
  virtual std::unique_ptr<MAC> Clone() const = 0;
  virtual absl::string_view GetName() const = 0;
  virtual const HMACTraits& GetTraits() const = 0;
};

namespace internal {

class BoringSslHmac : public MAC {
 public:
  explicit BoringSslHmac(const EVP_MD* digest);
  BoringSslHmac(const BoringSslHmac& other);
  BoringSslHmac& operator=(const BoringSslHmac& other);
  ~BoringSslHmac() override;

  void SetKey(const void* key, int size) override;
  void SetKey(absl::string_view key) override;
  void Reset() override;
  void Update(const void* data, int size) override;
  void Update(absl::string_view data) override;
  const uint8_t* DigestData() override;
  const HMACTraits& GetTraits() const override { return traits_; }

 private:
  enum State { kNoKey = 0, kKeyed = 1, kFinalized = 2 };
  struct CtxDeleter {
    void operator()(HMAC_CTX* ctx) const;
  };

  const EVP_MD* digest_;
  crypto::tink::util::SecretData digest_buffer_;
  HMACTraits traits_;
  State state_ = kNoKey;
  std::unique_ptr<HMAC_CTX, CtxDeleter> hmac_ctx_;
};

}  // namespace internal

class HMAC_SHA1 final : public internal::BoringSslHmac {
 public:
  HMAC_SHA1();
  std::unique_ptr<MAC> Clone() const override;
  absl::string_view GetName() const override { return "HMAC-SHA1"; }
};

class HMAC_SHA256 final : public internal::BoringSslHmac {
 public:
  HMAC_SHA256();
  std::unique_ptr<MAC> Clone() const override;
  absl::string_view GetName() const override { return "HMAC-SHA256"; }
};

class HMAC_SHA512 final : public internal::BoringSslHmac {
 public:
  HMAC_SHA512();
  std::unique_ptr<MAC> Clone() const override;
  absl::string_view GetName() const override { return "HMAC-SHA512"; }
};

}  // namespace security

#endif  // SECURITY_UTIL_HMAC_H_

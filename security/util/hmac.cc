// HMAC_CTX_new and friends are deprecated in OpenSSL 3 but still the
// direct counterpart of the context this class keeps.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "security/util/hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "security/coredump_sanitization/coredump_sanitization.h"

namespace security {

using coredump_sanitization::CallWithCoreDumpProtection;
using coredump_sanitization::CheckSanitizationUnsupported;

// Finalizes through the virtual DigestData and copies out the full digest size. The length is
// passed explicitly because a digest may contain zero bytes. The returned string does not depend
// on the object afterwards.
std::string MAC::Digest() {
  const uint8_t* data = DigestData();
  return std::string(reinterpret_cast<const char*>(data),
                     GetTraits().digest_size());
}

namespace internal {

// Defined here because the header merely declares HMAC_CTX and does not include the OpenSSL
// headers.
void BoringSslHmac::CtxDeleter::operator()(HMAC_CTX* ctx) const {
  HMAC_CTX_free(ctx);
}

// The buffer starts as zeros at full digest size. DigestData returns it unchanged while there is
// no key and later has HMAC_Final write into it.
BoringSslHmac::BoringSslHmac(const EVP_MD* digest)
    : digest_(digest),
      digest_buffer_(EVP_MD_size(digest), 0),
      traits_(EVP_MD_block_size(digest), EVP_MD_size(digest)),
      hmac_ctx_(HMAC_CTX_new()) {
  CHECK(hmac_ctx_ != nullptr);
}

// Allocates a context of its own before assigning, since HMAC_CTX_copy writes into an existing
// one. The assignment then fills in the buffer and the state.
BoringSslHmac::BoringSslHmac(const BoringSslHmac& other)
    : digest_(other.digest_),
      traits_(other.traits_),
      hmac_ctx_(HMAC_CTX_new()) {
  CHECK(hmac_ctx_ != nullptr);
  *this = other;
}

BoringSslHmac& BoringSslHmac::operator=(const BoringSslHmac& other) {
  if (this == &other) return *this;
  CheckSanitizationUnsupported();
  digest_ = other.digest_;
  digest_buffer_ = other.digest_buffer_;
  traits_ = other.traits_;
  state_ = other.state_;
  // In the kNoKey state Reset, Update and DigestData do not touch the context, so its contents
  // need no copying.
  if (state_ != kNoKey) {
    CHECK(HMAC_CTX_copy(hmac_ctx_.get(), other.hmac_ctx_.get()));
  }
  return *this;
}

// The SecretData buffer wipes itself; the context is cleansed by OpenSSL.
BoringSslHmac::~BoringSslHmac() = default;

void BoringSslHmac::SetKey(const void* key, int key_len) {
  // OpenSSL takes a null key as "keep the previous one", so an empty key
  // must still be a pointer.
  static const unsigned char kEmptyKey = 0;
  if (key == nullptr || key_len <= 0) {
    key = &kEmptyKey;
    key_len = 0;
  }
  CHECK(CallWithCoreDumpProtection([&]() {
          return HMAC_Init_ex(hmac_ctx_.get(), key, key_len, digest_, nullptr);
        }) == 1);
  // A key may be set in any state; doing so drops data fed earlier and starts a new MAC.
  state_ = kKeyed;
}

void BoringSslHmac::SetKey(absl::string_view key) {
  SetKey(key.data(), static_cast<int>(key.size()));
}

void BoringSslHmac::Reset() {
  CheckSanitizationUnsupported();
  if (state_ == kNoKey) return;
  // Here the null key is intended: OpenSSL then reuses the key it already holds, so this class
  // need not store one.
  CHECK(HMAC_Init_ex(hmac_ctx_.get(), nullptr, 0, digest_, nullptr));
  state_ = kKeyed;
}

void BoringSslHmac::Update(const void* data, int size) {
  if (state_ == kNoKey) {
    LOG(ERROR) << "Called BoringSSLHmac::Update before SetKey";
    return;
  }
  // A negative size would become a huge size_t in HMAC_Update, so it is ignored just like zero.
  if (size <= 0) return;
  CHECK(HMAC_Update(hmac_ctx_.get(), reinterpret_cast<const unsigned char*>(data), size));
}

// Feeds the data in pieces of at most 1 GiB because the other overload takes an int. For example,
// 2.5 GiB goes in as 1, 1 and 0.5 GiB. Empty data makes no call, so it logs nothing even without a
// key.
void BoringSslHmac::Update(absl::string_view data) {
  constexpr size_t kMaxPiece = size_t{1} << 30;
  while (!data.empty()) {
    const size_t n = std::min(data.size(), kMaxPiece);
    Update(data.data(), static_cast<int>(n));
    data.remove_prefix(n);
  }
}

const uint8_t* BoringSslHmac::DigestData() {
  CheckSanitizationUnsupported();
  if (state_ == kNoKey) {
    LOG(ERROR) << "Called BoringSSLHmac::DigestData before SetKey";
    return digest_buffer_.data();
  }
  // HMAC_Final may run once per MAC. Further calls find kFinalized and return the same buffer
  // until Reset or SetKey makes the state kKeyed again.
  if (state_ == kKeyed) {
    unsigned int out_len = 0;
    CHECK(HMAC_Final(hmac_ctx_.get(), digest_buffer_.data(), &out_len) == 1);
    // Digest copies this many bytes, so the length OpenSSL reports has to agree with the traits.
    CHECK(out_len == traits_.digest_size());
    state_ = kFinalized;
  }
  return digest_buffer_.data();
}

}  // namespace internal

// Clone is defined per class because it must build the concrete type; that way the copy keeps its
// own GetName. The md argument is the name of a function, called when an object is constructed.
#define TOLVA_DEFINE_HMAC(Class, md)                         \
  Class::Class() : BoringSslHmac(md()) {}                    \
  std::unique_ptr<MAC> Class::Clone() const {                \
    return std::make_unique<Class>(*this);                   \
  }

TOLVA_DEFINE_HMAC(HMAC_SHA1, EVP_sha1)
TOLVA_DEFINE_HMAC(HMAC_SHA256, EVP_sha256)
TOLVA_DEFINE_HMAC(HMAC_SHA512, EVP_sha512)

#undef TOLVA_DEFINE_HMAC

}  // namespace security

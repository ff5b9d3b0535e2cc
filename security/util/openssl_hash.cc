// The one hash implementation behind the public classes: OpenSSL's
// init/update/final functions of each digest, with a digest buffer and a
// finalized flag.

// The low-level digest functions are deprecated in OpenSSL 3 but remain the
// cheapest way to a plain, copyable state.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/md5.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

#include "absl/base/log_severity.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "security/util/md5.h"
#include "security/util/merkledamgaard.h"
#include "security/util/sha1.h"
#include "security/util/sha224.h"
#include "security/util/sha256.h"
#include "security/util/sha384.h"
#include "security/util/sha512.h"

// The flag is read at each late Update, so a changed value takes effect at once.
ABSL_FLAG(int, merkledamgaard_update_after_digest_severity, 1,
          "Severity of the warning logged when a hash is updated after its "
          "digest was taken: 0 INFO, 1 WARNING, 2 ERROR, 3 FATAL.");

namespace security {
namespace internal {

// Lets ForwardingHash hold any digest through one pointer type. CloneInto asks finalized(), and
// Clone uses NewEmpty() to build the right instantiation without knowing it.
class OpenSSLHashBase : public MerkleDamgaard {
 public:
  virtual bool finalized() const = 0;
  // A fresh object of the same instantiation.
  virtual std::unique_ptr<OpenSSLHashBase> NewEmpty() const = 0;
  absl::string_view GetName() const override { return "OpenSSLHash"; }
  // Copies the finalized flag and digest along with the state, so unlike CloneInto it accepts a
  // finalized object.
  std::unique_ptr<MerkleDamgaard> Clone() const override {
    std::unique_ptr<OpenSSLHashBase> h = NewEmpty();
    h->CopyState(*this);
    return h;
  }
};

namespace {

constexpr size_t kMaxPiece = size_t{1} << 30;

// Clamps the flag: -2 gives INFO and 7 gives ERROR, so only an exact 3 can end the process.
absl::LogSeverity UpdateAfterDigestSeverity() {
  const int v = absl::GetFlag(FLAGS_merkledamgaard_update_after_digest_severity);
  if (v < 0) return absl::LogSeverity::kInfo;
  if (v > 3) return absl::LogSeverity::kError;
  return static_cast<absl::LogSeverity>(v);
}

// One class per digest. The OpenSSL functions are template arguments, so digests that share a
// context type, such as SHA-224 and SHA-256, are still distinct types.
template <typename State, int (*InitFn)(State*),
          int (*UpdateFn)(State*, const void*, size_t),
          int (*FinalFn)(unsigned char*, State*), int kBlockSize,
          int kDigestSize>
class OpenSSLHash final : public OpenSSLHashBase {
 public:
  OpenSSLHash() {
    InitFn(&state_);
    std::memset(digest_, 0, sizeof(digest_));
  }

  void Reset() override {
    InitFn(&state_);
    finalized_ = false;
  }

  void Update(const void* data, int size) override {
    if (finalized_) {
      LOG(LEVEL(UpdateAfterDigestSeverity()))
          << "Calling Update on a MerkleDamgaard hash function after "
             "finalization (a call to Digest) is undefined.";
    }
    // Checked after the warning, so an empty late Update is reported too. A negative size must
    // stop here, since the cast to size_t would make it a huge length.
    if (size <= 0) return;
    UpdateFn(&state_, data, static_cast<size_t>(size));
  }

  void Update(absl::string_view data) override {
    // Runs once even for empty data, so the finalized check still happens. With 2^30 + 5 bytes it
    // makes two calls, of 2^30 and 5, and each length fits in an int.
    do {
      const size_t n = std::min(data.size(), kMaxPiece);
      Update(data.data(), static_cast<int>(n));
      data.remove_prefix(n);
    } while (!data.empty());
  }

  // FinalFn pads the message and changes state_, so it may run only once per message. The returned
  // pointer is into this object, and its bytes change when a later message is finalized or
  // CopyState runs.
  const uint8_t* DigestData() override {
    if (!finalized_) {
      FinalFn(digest_, &state_);
      finalized_ = true;
    }
    return digest_;
  }

  int DigestSize() const override { return kDigestSize; }

  std::string Digest() override {
    return std::string(reinterpret_cast<const char*>(DigestData()),
                       kDigestSize);
  }

  const HashTraits& GetTraits() const override {
    // One object per instantiation, never deleted, so the reference stays valid even during static
    // destruction.
    static const HashTraits* const traits = new HashTraits(kDigestSize);
    return *traits;
  }

  void CopyState(const MerkleDamgaard& other) override {
    // The cast succeeds only for the same instantiation, so SHA-224 state can't enter a SHA-256
    // object though both use SHA256_CTX.
    const auto* o = dynamic_cast<const OpenSSLHash*>(&other);
    CHECK(o != nullptr) << "CopyState between different hash functions";
    state_ = o->state_;
    std::memcpy(digest_, o->digest_, sizeof(digest_));
    finalized_ = o->finalized_;
  }

  bool finalized() const override { return finalized_; }

  std::unique_ptr<OpenSSLHashBase> NewEmpty() const override {
    return std::make_unique<OpenSSLHash>();
  }

 private:
  static_assert(kBlockSize > 0 && kDigestSize > 0);
  State state_;
  uint8_t digest_[kDigestSize];
  bool finalized_ = false;
};

using OpenSSLSHA1 = OpenSSLHash<SHA_CTX, SHA1_Init, SHA1_Update, SHA1_Final,
                                64, SHA_DIGEST_LENGTH>;
using OpenSSLSHA224 = OpenSSLHash<SHA256_CTX, SHA224_Init, SHA224_Update,
                                  SHA224_Final, 64, SHA224_DIGEST_LENGTH>;
using OpenSSLSHA256 = OpenSSLHash<SHA256_CTX, SHA256_Init, SHA256_Update,
                                  SHA256_Final, 64, SHA256_DIGEST_LENGTH>;
using OpenSSLSHA384 = OpenSSLHash<SHA512_CTX, SHA384_Init, SHA384_Update,
                                  SHA384_Final, 128, SHA384_DIGEST_LENGTH>;
using OpenSSLSHA512 = OpenSSLHash<SHA512_CTX, SHA512_Init, SHA512_Update,
                                  SHA512_Final, 128, SHA512_DIGEST_LENGTH>;
using OpenSSLMD5 =
    OpenSSLHash<MD5_CTX, MD5_Init, MD5_Update, MD5_Final, 64, MD5_DIGEST_LENGTH>;

}  // namespace

ForwardingHash::ForwardingHash(std::unique_ptr<OpenSSLHashBase> h)
    : h_(std::move(h)) {}
// Defined here because unique_ptr needs the complete OpenSSLHashBase to delete it, and the header
// only declares that class.
ForwardingHash::~ForwardingHash() = default;
void ForwardingHash::Reset() { h_->Reset(); }
void ForwardingHash::Update(const void* data, int size) {
  h_->Update(data, size);
}
void ForwardingHash::Update(absl::string_view data) { h_->Update(data); }
const uint8_t* ForwardingHash::DigestData() { return h_->DigestData(); }
int ForwardingHash::DigestSize() const { return h_->DigestSize(); }
std::string ForwardingHash::Digest() { return h_->Digest(); }
const HashTraits& ForwardingHash::GetTraits() const { return h_->GetTraits(); }

void ForwardingHash::CopyState(const MerkleDamgaard& other) {
  // A public hash is unwrapped to its inner object, since the inner CopyState accepts only its own
  // OpenSSLHash type. An object of another kind is passed on as it is.
  const auto* o = dynamic_cast<const ForwardingHash*>(&other);
  h_->CopyState(o != nullptr ? *o->h_ : other);
}

std::unique_ptr<MerkleDamgaard> ForwardingHash::CloneInto(
    std::unique_ptr<ForwardingHash> clone) const {
  CHECK(!h_->finalized());
  clone->h_->CopyState(*h_);
  return clone;
}

}  // namespace internal

// Clone makes a fresh object of the same public class, so its inner object has the matching type,
// and CloneInto then copies the state.
#define TOLVA_DEFINE_HASH(Class, Impl)                          \
  Class::Class()                                                \
      : ForwardingHash(std::make_unique<internal::Impl>()) {}   \
  std::unique_ptr<MerkleDamgaard> Class::Clone() const {        \
    return CloneInto(std::make_unique<Class>());                \
  }

TOLVA_DEFINE_HASH(SHA1, OpenSSLSHA1)
TOLVA_DEFINE_HASH(SHA224, OpenSSLSHA224)
TOLVA_DEFINE_HASH(SHA256, OpenSSLSHA256)
TOLVA_DEFINE_HASH(SHA384, OpenSSLSHA384)
TOLVA_DEFINE_HASH(SHA512, OpenSSLSHA512)
TOLVA_DEFINE_HASH(MD5, OpenSSLMD5)

#undef TOLVA_DEFINE_HASH

}  // namespace security

/*
 * Describes, compares and hashes the record of one downloadable file. Equality first needs a name
 * and a hash that are present, then compares the optional fields by content. The hash combines the
 * fields with XOR, in which an absent field changes nothing, so equality and hash must be kept in
 * step when a field is added.
 */
#include "sdk/core/tlv_remote_model_info.h"

#include <functional>

#include "absl/strings/str_cat.h"
#include "nlohmann/json.hpp"
#include "sdk/core/tlv_utilities.h"

namespace {

// Empty text gives 0, which leaves an XOR unchanged, just as a skipped field does.
size_t HashOf(const std::string& text) {
  return text.empty() ? 0 : std::hash<std::string>()(text);
}

// XOR makes the order of the headers irrelevant. The factor 31 on the name keeps a header whose
// name and value are the same text from cancelling to 0.
size_t HashOf(const TLVRemoteModelInfo::Headers& headers) {
  size_t hash = headers.size();
  for (const auto& [name, value] : headers) {
    hash ^= std::hash<std::string>()(name) * 31 + std::hash<std::string>()(value);
  }
  return hash;
}

}  // namespace

TLVRemoteModelInfo::TLVRemoteModelInfo(std::string name, platform::foundation::Url downloadURL,
                                       std::string sha256Hash)
    : name_(std::move(name)),
      download_url_(std::move(downloadURL)),
      sha256_hash_(std::move(sha256Hash)) {}

std::string TLVRemoteModelInfo::Description() const {
  std::string headers = kTLVNullDescription;
  // The map is sorted by name, so equal headers print the same text.
  if (request_headers_.has_value()) headers = nlohmann::json(*request_headers_).dump();
  return absl::StrCat(
      "name: ", name_.empty() ? kTLVNullDescription : name_, ", downloadURL: ", download_url_.absolute_string(),
      ", sha256Hash: ", sha256_hash_.empty() ? kTLVNullDescription : sha256_hash_,
      ", size: ", size_.has_value() ? absl::StrCat(*size_) : kTLVNullDescription,
      ", inferenceInfo: ", inference_info_ != nullptr ? inference_info_->dump() : kTLVNullDescription,
      ", requestHeaders: ", headers, ", fallbackDownloadURL: ",
      fallback_download_url_.has_value() ? fallback_download_url_->absolute_string() : kTLVNullDescription);
}

bool TLVRemoteModelInfo::isKindOfThisClass(const platform::foundation::Object& other) const {
  return dynamic_cast<const TLVRemoteModelInfo*>(&other) != nullptr;
}

bool TLVRemoteModelInfo::isEqual(const platform::foundation::Object* other) const {
  if (other == this) return true;
  if (other == nullptr || !isKindOfThisClass(*other)) return false;
  const auto& info = static_cast<const TLVRemoteModelInfo&>(*other);
  // An empty name or hash makes the record unequal to every other object; only the identity check
  // above can still give true.
  if (name_.empty() || sha256_hash_.empty() || name_ != info.name_ ||
      download_url_ != info.download_url_ || sha256_hash_ != info.sha256_hash_) {
    return false;
  }
  // The pointer comparison settles a shared object and two nulls; the contents are compared only
  // when both pointers are set.
  const bool inference_equal =
      inference_info_ == info.inference_info_ ||
      (inference_info_ != nullptr && info.inference_info_ != nullptr &&
       *inference_info_ == *info.inference_info_);
  return TLVAreEqualOrBothNil(size_, info.size_) && inference_equal &&
         TLVAreEqualOrBothNil(request_headers_, info.request_headers_) &&
         TLVAreEqualOrBothNil(fallback_download_url_, info.fallback_download_url_);
}

size_t TLVRemoteModelInfo::hash() const {
  size_t hash = HashOf(name_) ^ HashOf(download_url_.absolute_string()) ^ HashOf(sha256_hash_);
  if (size_.has_value()) hash ^= std::hash<int64_t>()(*size_);
  if (inference_info_ != nullptr) hash ^= std::hash<nlohmann::json>()(*inference_info_);
  if (request_headers_.has_value()) hash ^= HashOf(*request_headers_);
  if (fallback_download_url_.has_value()) {
    hash ^= HashOf(fallback_download_url_->absolute_string());
  }
  return hash ^ 0x0F0F0F0F;
}

// One downloadable file of a remote model: where it is, its SHA-256 and size,
// the request headers and a fallback location.
//
//   auto info = std::make_shared<TLVRemoteModelInfo>(
//       "translate:de_en", *Url::FromString("https://host/de_en.zip"), sha256_hex);
//   info->setSize(1234);
#ifndef TOLVA_SDK_CORE_TLV_REMOTE_MODEL_INFO_H_
#define TOLVA_SDK_CORE_TLV_REMOTE_MODEL_INFO_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "nlohmann/json_fwd.hpp"
#include "platform/foundation/object.h"
#include "platform/foundation/url.h"

class TLVRemoteModelInfo : public platform::foundation::Object {
 public:
  using Headers = std::map<std::string, std::string>;

  // initWithName:downloadURL:sha256Hash: — an empty name or hash stands for
  // an absent one.
  TLVRemoteModelInfo(std::string name, platform::foundation::Url downloadURL,
                     std::string sha256Hash);

  const std::string& name() const { return name_; }
  const platform::foundation::Url& downloadURL() const { return download_url_; }
  // 64 lower-case hexadecimal characters.
  const std::string& sha256Hash() const { return sha256_hash_; }

  // The optional fields, set by the owner before the record is handed on.
  const std::optional<int64_t>& size() const { return size_; }
  void setSize(std::optional<int64_t> size) { size_ = size; }
  // The most bytes the file (an archive) may unpack to; none: no cap but
  // the free space.
  const std::optional<int64_t>& maxUnpackedSize() const { return max_unpacked_size_; }
  void setMaxUnpackedSize(std::optional<int64_t> size) { max_unpacked_size_ = size; }
  // Extra information of custom models (the downloader reads "labels").
  const std::shared_ptr<const nlohmann::json>& inferenceInfo() const { return inference_info_; }
  void setInferenceInfo(std::shared_ptr<const nlohmann::json> info) {
    inference_info_ = std::move(info);
  }
  const std::optional<Headers>& requestHeaders() const { return request_headers_; }
  void setRequestHeaders(std::optional<Headers> headers) { request_headers_ = std::move(headers); }
  const std::optional<platform::foundation::Url>& fallbackDownloadURL() const {
    return fallback_download_url_;
  }
  void setFallbackDownloadURL(std::optional<platform::foundation::Url> url) {
    fallback_download_url_ = std::move(url);
  }

  // "name: %@, downloadURL: %@, sha256Hash: %@, size: %@, inferenceInfo: %@,
  // requestHeaders: %@, fallbackDownloadURL: %@", "(null)" for absent fields.
  std::string Description() const override;

  // True for the same object, or when `other` is of this object's class (or
  // a subclass) with equal names, download URLs and hashes (each present)
  // and the optional fields each equal or both absent.
  virtual bool isEqual(const platform::foundation::Object* other) const;
  // XOR of the fields' hashes (0 for an absent one) and 0x0F0F0F0F.
  virtual size_t hash() const;

 protected:
  virtual bool isKindOfThisClass(const platform::foundation::Object& other) const;

 private:
  const std::string name_;
  const platform::foundation::Url download_url_;
  const std::string sha256_hash_;
  std::optional<int64_t> size_;
  std::optional<int64_t> max_unpacked_size_;
  std::shared_ptr<const nlohmann::json> inference_info_;
  std::optional<Headers> request_headers_;
  std::optional<platform::foundation::Url> fallback_download_url_;
};

#endif  // TOLVA_SDK_CORE_TLV_REMOTE_MODEL_INFO_H_

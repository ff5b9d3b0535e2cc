/*
 * Holds two download switches together with a logging record derived from them at construction.
 * The switches and the record's pointer are each read and written atomically, but not as one unit.
 * Equality and hash look at the switches alone, so two objects with different logging records can
 * be equal.
 */
#include "sdk/core/tlv_model_download_conditions.h"

#include <functional>

#include "absl/strings/str_cat.h"

TLVModelDownloadConditions::TLVModelDownloadConditions()
    : TLVModelDownloadConditions(/*allowsCellularAccess=*/true,
                                 /*allowsBackgroundDownloading=*/false) {}

// The logging record states the cellular switch the other way round: (false, true) gives
// isWifiRequired = true and canDownloadInBackground = true.
TLVModelDownloadConditions::TLVModelDownloadConditions(bool allowsCellularAccess,
                                                       bool allowsBackgroundDownloading)
    : allows_cellular_access_(allowsCellularAccess),
      allows_background_downloading_(allowsBackgroundDownloading),
      logging_conditions_(std::make_shared<TLVDownloadLoggingConditions>(
          TLVDownloadLoggingConditions{!allowsCellularAccess, allowsBackgroundDownloading})) {}

std::shared_ptr<TLVDownloadLoggingConditions> TLVModelDownloadConditions::loggingProtoConditions()
    const {
  return std::atomic_load(&logging_conditions_);
}

void TLVModelDownloadConditions::setLoggingProtoConditions(
    std::shared_ptr<TLVDownloadLoggingConditions> conditions) {
  std::atomic_store(&logging_conditions_, std::move(conditions));
}

std::shared_ptr<TLVModelDownloadConditions> TLVModelDownloadConditions::copy() const {
  auto copy = std::make_shared<TLVModelDownloadConditions>(allowsCellularAccess(),
                                                           allowsBackgroundDownloading());
  // Replaces the record the constructor has just derived. Both objects then point to one record,
  // so a change made inside it shows in both.
  copy->setLoggingProtoConditions(loggingProtoConditions());
  return copy;
}

std::string TLVModelDownloadConditions::Description() const {
  return absl::StrCat("allowsCellularAccess: ", allowsCellularAccess() ? 1 : 0,
                      ", allowsBackgroundDownloading: ", allowsBackgroundDownloading() ? 1 : 0);
}

bool TLVModelDownloadConditions::isKindOfThisClass(const platform::foundation::Object& other) const {
  return dynamic_cast<const TLVModelDownloadConditions*>(&other) != nullptr;
}

bool TLVModelDownloadConditions::isEqual(const platform::foundation::Object* other) const {
  if (other == this) return true;
  if (other == nullptr || !isKindOfThisClass(*other)) return false;
  // The cast relies on isKindOfThisClass(), so an override must not accept objects of an unrelated
  // class.
  const auto& conditions = static_cast<const TLVModelDownloadConditions&>(*other);
  return allowsCellularAccess() == conditions.allowsCellularAccess() &&
         allowsBackgroundDownloading() == conditions.allowsBackgroundDownloading();
}

size_t TLVModelDownloadConditions::hash() const {
  std::hash<int64_t> number_hash;
  // XOR ignores order, so (1, 0) and (0, 1) collide, as do (0, 0) and (1, 1); equal objects still
  // hash alike. Setting a switch can change the hash, so an object used as a key in a hashed
  // container must keep its switches.
  return number_hash(allowsCellularAccess() ? 1 : 0) ^
         number_hash(allowsBackgroundDownloading() ? 1 : 0) ^ 0x0F0F0F0F;
}

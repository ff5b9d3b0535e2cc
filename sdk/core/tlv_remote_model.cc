/*
 * Builds remote models and compares them by name, identifier and protocol. Equality asks the
 * receiver's virtual isKindOfThisClass about the argument, so the answer can depend on which side
 * is asked. The hash reads only the identifier.
 */
#include "sdk/core/tlv_remote_model.h"

#include <functional>

#include "absl/strings/str_cat.h"
#include "sdk/core/tlv_utilities.h"

// name_ is declared first and so initialised first; the identifier and the logging options copy
// it, since the parameter has been moved from.
TLVRemoteModel::TLVRemoteModel(std::string name, const TLVProtocol* protocol)
    : name_(std::move(name)),
      identifier_(name_),
      protocol_(protocol),
      logging_options_(std::make_shared<TLVModelLoggingOptions>(
          TLVModelLoggingOptions{name_, TLVModelLoggingOptions::kSourceCloud, false})) {}

std::string TLVRemoteModel::Description() const { return absl::StrCat("name: ", name_); }

bool TLVRemoteModel::isKindOfThisClass(const platform::foundation::Object& other) const {
  return dynamic_cast<const TLVRemoteModel*>(&other) != nullptr;
}

bool TLVRemoteModel::isEqual(const platform::foundation::Object* other) const {
  if (other == this) return true;
  if (other == nullptr || !isKindOfThisClass(*other)) return false;
  const auto& model = static_cast<const TLVRemoteModel&>(*other);
  // Protocols compare by address.
  return TLVAreStringsEqualOrBothEmpty(name_, model.name_) &&
         TLVAreStringsEqualOrBothEmpty(identifier_, model.identifier_) &&
         protocol_ == model.protocol_;
}

size_t TLVRemoteModel::hash() const { return std::hash<std::string>()(identifier_) ^ 0x0F0F0F0F; }

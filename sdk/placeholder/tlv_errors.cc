/*
 * Builds the SDK's error objects. The two fixed-code helpers go through the general constructor,
 * so their errors share its domain and carry the description in the user info.
 */
#include "sdk/placeholder/tlv_errors.h"

using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::StringObject;

ErrorPtr tlv_mlErrorWithCode(int64_t code, const std::string& description) {
  return Error::Make(TLVErrorDomain, code,
                     {{platform::foundation::kLocalizedDescriptionKey,
                       StringObject::Make(description)}});
}

ErrorPtr tlv_invalidArgumentMLErrorWithDescription(const std::string& description) {
  return tlv_mlErrorWithCode(3, description);
}

ErrorPtr tlv_internalMLErrorWithDescription(const std::string& description) {
  return tlv_mlErrorWithCode(13, description);
}

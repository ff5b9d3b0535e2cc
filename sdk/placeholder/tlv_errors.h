// Error domains and constructors of the translation SDK.
// (Placeholder until the SDK lands: only what the placeholders and the
// plugin use.)
#ifndef TOLVA_SDK_PLACEHOLDER_TLV_ERRORS_H_
#define TOLVA_SDK_PLACEHOLDER_TLV_ERRORS_H_

#include <cstdint>
#include <string>

#include "platform/foundation/error.h"

inline constexpr char TLVErrorDomain[] = "com.ostrand.tolva";
inline constexpr char TLVDownloadErrorDomain[] = "com.ostrand.tolva.download";

// An error of TLVErrorDomain with `code` (a canonical status code) and the
// description as its localized description.
platform::foundation::ErrorPtr tlv_mlErrorWithCode(int64_t code, const std::string& description);
// Code 3.
platform::foundation::ErrorPtr tlv_invalidArgumentMLErrorWithDescription(
    const std::string& description);
// Code 13.
platform::foundation::ErrorPtr tlv_internalMLErrorWithDescription(const std::string& description);

#endif  // TOLVA_SDK_PLACEHOLDER_TLV_ERRORS_H_

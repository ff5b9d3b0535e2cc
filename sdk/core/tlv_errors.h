// The SDK's error domains and the constructors of its errors.
//
// Errors of TLVErrorDomain carry canonical status codes (the values of
// absl::StatusCode) and their description under the platform's
// localized-description key; errors made from an HTTP status also carry the
// status under TLVErrorUserInfoKeyHttpStatusCode.
//
//   ErrorPtr e = tlv_mlErrorWithHttpStatusCode(404, "Model not found.");
//   e->code();  // 5 (NOT_FOUND)
//
//   ErrorPtr error;  // optional out parameter
//   tlv_saveInvalidArgumentMLErrorWithDescription("Bad language.", &error);
#ifndef TOLVA_SDK_CORE_TLV_ERRORS_H_
#define TOLVA_SDK_CORE_TLV_ERRORS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/error.h"

inline constexpr char TLVErrorDomain[] = "com.ostrand.tolva";
inline constexpr char TLVDownloadErrorDomain[] = "com.ostrand.tolva.download";
inline constexpr char TLVErrorUserInfoKeyHttpStatusCode[] = "TLVErrorUserInfoKeyHttpStatusCode";

// The TLVErrorDomain code of an HTTP status: 400 invalid argument (3), 401
// unauthenticated (16), 403 permission denied (7), 404 not found (5), 409
// aborted (10), 429 resource exhausted (8), 499 cancelled (1), 501
// unimplemented (12), 503 unavailable (14), 504 deadline exceeded (4); any
// other status unknown (2).
int64_t TLVErrorCodeForHttpStatusCode(int64_t http_status);

// An error of TLVErrorDomain with `code`; the description is left out of the
// user info when absent, the underlying error when null.
platform::foundation::ErrorPtr tlv_mlErrorWithCode(
    int64_t code, std::optional<std::string> description,
    platform::foundation::ErrorPtr underlying_error = nullptr);

// An error of TLVErrorDomain with the code of the HTTP table above, the
// description and the HTTP status.
platform::foundation::ErrorPtr tlv_mlErrorWithHttpStatusCode(int64_t http_status,
                                                            std::string description);

platform::foundation::ErrorPtr tlv_invalidArgumentMLErrorWithDescription(std::string description);
// The one answer of a request a download's cancellation ends, a deletion's
// among them: cancelled (1), "Failed to download model because the request
// was canceled.".
platform::foundation::ErrorPtr tlv_canceledRequestMLError();
// Whether `error` is that answer's kind: TLVErrorDomain, cancelled.
bool tlv_isCanceledRequestMLError(const platform::foundation::Error& error);
platform::foundation::ErrorPtr tlv_unknownMLErrorWithDescription(std::string description);
platform::foundation::ErrorPtr tlv_internalMLErrorWithDescription(
    std::string description, platform::foundation::ErrorPtr underlying_error = nullptr);

// The storing forms: each stores its error in `*error` when `error` is not
// null, and does nothing otherwise.
void tlv_saveMLError(int64_t code, std::optional<std::string> description,
                     platform::foundation::ErrorPtr* error);
void tlv_saveMLError(int64_t code, std::optional<std::string> description,
                     platform::foundation::ErrorPtr underlying_error,
                     platform::foundation::ErrorPtr* error);
void tlv_saveInvalidArgumentMLErrorWithDescription(std::string description,
                                                   platform::foundation::ErrorPtr* error);
void tlv_saveUnknownMLErrorWithDescription(std::string description,
                                           platform::foundation::ErrorPtr* error);
void tlv_saveInternalMLErrorWithDescription(std::string description,
                                            platform::foundation::ErrorPtr* error);
void tlv_saveInternalMLErrorWithDescription(std::string description,
                                            platform::foundation::ErrorPtr underlying_error,
                                            platform::foundation::ErrorPtr* error);
// An error of TLVDownloadErrorDomain with `code` and the description.
void tlv_saveDownloadErrorWithCode(int64_t code, std::string description,
                                   platform::foundation::ErrorPtr* error);

#endif  // TOLVA_SDK_CORE_TLV_ERRORS_H_

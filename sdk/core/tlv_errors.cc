/*
 * Builds the SDK's errors from a code, a domain and a user-info dictionary. Most errors of
 * TLVErrorDomain go through tlv_mlErrorWithCode(); tlv_mlErrorWithHttpStatusCode() fills the
 * dictionary itself to add the status, and tlv_saveDownloadErrorWithCode() does so because it uses
 * another domain. The storing forms check the out parameter first, so a null one means that no
 * error is built.
 */
#include "sdk/core/tlv_errors.h"

#include <utility>

#include "absl/status/status.h"

using platform::foundation::Dictionary;
using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::NumberObject;
using platform::foundation::StringObject;

int64_t TLVErrorCodeForHttpStatusCode(int64_t http_status) {
  absl::StatusCode code;
  switch (http_status) {
    case 400: code = absl::StatusCode::kInvalidArgument; break;
    case 401: code = absl::StatusCode::kUnauthenticated; break;
    case 403: code = absl::StatusCode::kPermissionDenied; break;
    case 404: code = absl::StatusCode::kNotFound; break;
    case 409: code = absl::StatusCode::kAborted; break;
    case 429: code = absl::StatusCode::kResourceExhausted; break;
    case 499: code = absl::StatusCode::kCancelled; break;
    case 501: code = absl::StatusCode::kUnimplemented; break;
    case 503: code = absl::StatusCode::kUnavailable; break;
    case 504: code = absl::StatusCode::kDeadlineExceeded; break;
    // Success statuses land here too: 200 gives 2, not 0, so the result is an error code whatever
    // the input.
    default: code = absl::StatusCode::kUnknown; break;
  }
  return static_cast<int64_t>(code);
}

ErrorPtr tlv_mlErrorWithCode(int64_t code, std::optional<std::string> description,
                             ErrorPtr underlying_error) {
  Dictionary user_info;
  // Tests presence, not length: an empty string is stored, and only std::nullopt leaves the key
  // out.
  if (description.has_value()) {
    user_info[platform::foundation::kLocalizedDescriptionKey] =
        StringObject::Make(*std::move(description));
  }
  // A null cause is left out rather than stored, so on errors built here the key is present only
  // when there is a cause.
  if (underlying_error != nullptr) {
    user_info[platform::foundation::kUnderlyingErrorKey] = std::move(underlying_error);
  }
  return Error::Make(TLVErrorDomain, code, std::move(user_info));
}

ErrorPtr tlv_canceledRequestMLError() {
  return tlv_mlErrorWithCode(static_cast<int64_t>(absl::StatusCode::kCancelled),
                             "Failed to download model because the request was canceled.");
}

// Compares domain and code but not the description, so an error made from HTTP status 499 matches
// as well. An error of the download domain with code 1 does not.
bool tlv_isCanceledRequestMLError(const Error& error) {
  return error.domain() == TLVErrorDomain &&
         error.code() == static_cast<int64_t>(absl::StatusCode::kCancelled);
}

// Keeps the status beside the mapped code because the mapping loses detail: 500 and 502 both
// become 2, and only the stored number tells them apart.
ErrorPtr tlv_mlErrorWithHttpStatusCode(int64_t http_status, std::string description) {
  return Error::Make(
      TLVErrorDomain, TLVErrorCodeForHttpStatusCode(http_status),
      {{platform::foundation::kLocalizedDescriptionKey, StringObject::Make(std::move(description))},
       {TLVErrorUserInfoKeyHttpStatusCode, NumberObject::Make(http_status)}});
}

ErrorPtr tlv_invalidArgumentMLErrorWithDescription(std::string description) {
  return tlv_mlErrorWithCode(static_cast<int64_t>(absl::StatusCode::kInvalidArgument),
                             std::move(description));
}

ErrorPtr tlv_unknownMLErrorWithDescription(std::string description) {
  return tlv_mlErrorWithCode(static_cast<int64_t>(absl::StatusCode::kUnknown),
                             std::move(description));
}

ErrorPtr tlv_internalMLErrorWithDescription(std::string description, ErrorPtr underlying_error) {
  return tlv_mlErrorWithCode(static_cast<int64_t>(absl::StatusCode::kInternal),
                             std::move(description), std::move(underlying_error));
}

void tlv_saveMLError(int64_t code, std::optional<std::string> description, ErrorPtr* error) {
  if (error == nullptr) return;
  *error = tlv_mlErrorWithCode(code, std::move(description));
}

// Takes a cause before the out parameter; with a null cause the error is the same as from the
// overload above.
void tlv_saveMLError(int64_t code, std::optional<std::string> description,
                     ErrorPtr underlying_error, ErrorPtr* error) {
  if (error == nullptr) return;
  *error = tlv_mlErrorWithCode(code, std::move(description), std::move(underlying_error));
}

void tlv_saveInvalidArgumentMLErrorWithDescription(std::string description, ErrorPtr* error) {
  if (error == nullptr) return;
  *error = tlv_invalidArgumentMLErrorWithDescription(std::move(description));
}

void tlv_saveUnknownMLErrorWithDescription(std::string description, ErrorPtr* error) {
  if (error == nullptr) return;
  *error = tlv_unknownMLErrorWithDescription(std::move(description));
}

void tlv_saveInternalMLErrorWithDescription(std::string description, ErrorPtr* error) {
  if (error == nullptr) return;
  *error = tlv_internalMLErrorWithDescription(std::move(description));
}

void tlv_saveInternalMLErrorWithDescription(std::string description, ErrorPtr underlying_error,
                                            ErrorPtr* error) {
  if (error == nullptr) return;
  *error = tlv_internalMLErrorWithDescription(std::move(description), std::move(underlying_error));
}

// The code is stored as given, without a mapping to status codes: 104 stays 104. The separate
// domain keeps such numbers from being read as canonical codes.
void tlv_saveDownloadErrorWithCode(int64_t code, std::string description, ErrorPtr* error) {
  if (error == nullptr) return;
  *error = Error::Make(TLVDownloadErrorDomain, code,
                       {{platform::foundation::kLocalizedDescriptionKey,
                         StringObject::Make(std::move(description))}});
}

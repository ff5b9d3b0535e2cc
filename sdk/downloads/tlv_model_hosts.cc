/*
 * Turns the edge and origin settings into checked base URLs. Both values pass through
 * OptionalBaseURL, and BaseURLFromSetting adds the demand that a value be there. The edge is
 * handled first, so when both settings are bad the error is about the edge.
 */
#include "sdk/downloads/tlv_model_hosts.h"

#include <cstdlib>

#include "absl/status/status.h"
#include "absl/strings/str_format.h"
#include "platform/http/url_policy.h"

namespace {

// The URL policy's answer, its refusals as FAILED_PRECONDITION.
absl::StatusOr<std::optional<std::string>> OptionalBaseURL(absl::string_view setting,
                                                           const char* value) {
  absl::StatusOr<std::optional<std::string>> url = platform::http::UrlFromSetting(setting, value);
  // Keeps the policy's message but replaces its status code, so callers meet one code for every
  // refusal.
  if (!url.ok()) return absl::FailedPreconditionError(url.status().message());
  return url;
}

}  // namespace

absl::StatusOr<TLVModelHosts> TLVModelHosts::FromEnvironment() {
  absl::StatusOr<std::string> edge =
      BaseURLFromSetting(TLVModelEdgeURLSetting, std::getenv(TLVModelEdgeURLSetting));
  if (!edge.ok()) return edge.status();
  absl::StatusOr<std::optional<std::string>> origin =
      OptionalBaseURL(TLVModelOriginURLSetting, std::getenv(TLVModelOriginURLSetting));
  if (!origin.ok()) return origin.status();
  return TLVModelHosts{*std::move(edge), *std::move(origin)};
}

absl::StatusOr<std::string> TLVModelHosts::BaseURLFromSetting(absl::string_view setting,
                                                            const char* value) {
  absl::StatusOr<std::optional<std::string>> url = OptionalBaseURL(setting, value);
  if (!url.ok()) return url.status();
  // An ok result can still hold no URL: that is an unset setting, which the origin accepts and
  // this function turns into an error.
  if (!url->has_value()) {
    return absl::FailedPreconditionError(absl::StrFormat(
        "The model download host is not set: set %s to the host's base URL, such as "
        "https://models.example.org or http://127.0.0.1:8080.",
        setting));
  }
  // One dereference opens the StatusOr, the other the optional; both were checked above.
  return **std::move(url);
}

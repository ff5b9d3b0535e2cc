/*
 * Reads the model hosts' base URLs from environment settings and brings them to one form: a
 * scheme, a host and no trailing slash. The edge host is required and the origin host optional.
 * The first bad setting ends the read with a FailedPrecondition error that names it.
 */
#include "sdk/tlv_model_hosts.h"

#include <cstdlib>

#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "platform/http/fetcher.h"

absl::StatusOr<TLVModelHosts> TLVModelHosts::FromEnvironment() {
  absl::StatusOr<std::string> edge =
      BaseURLFromSetting(TLVModelEdgeURLSetting, std::getenv(TLVModelEdgeURLSetting));
  if (!edge.ok()) return edge.status();
  const char* origin_value = std::getenv(TLVModelOriginURLSetting);
  // A blank origin has to be caught here, since BaseURLFromSetting treats blank text as an error.
  if (absl::StripAsciiWhitespace(origin_value == nullptr ? "" : origin_value).empty()) {
    return TLVModelHosts{*std::move(edge), std::nullopt};
  }
  absl::StatusOr<std::string> origin = BaseURLFromSetting(TLVModelOriginURLSetting, origin_value);
  if (!origin.ok()) return origin.status();
  return TLVModelHosts{*std::move(edge), *std::move(origin)};
}

absl::StatusOr<std::string> TLVModelHosts::BaseURLFromSetting(absl::string_view setting,
                                                            const char* value) {
  std::string text(absl::StripAsciiWhitespace(value == nullptr ? "" : value));
  if (text.empty()) {
    return absl::FailedPreconditionError(absl::StrFormat(
        "The model download host is not set: set %s to the host's base URL, such as "
        "https://models.example.org or http://127.0.0.1:8080.",
        setting));
  }
  if (!absl::StrContains(text, "://")) text = absl::StrCat("https://", text);
  while (absl::EndsWith(text, "/")) text.pop_back();
  absl::Status valid = platform::http::ValidateFetchUrl(text);
  // Checked only on a URL that already passed, so the validator's own message is never
  // overwritten.
  if (valid.ok() && text.find_first_of("?#") != std::string::npos) {
    valid = absl::InvalidArgumentError("a base URL has no query or fragment");
  }
  if (!valid.ok()) {
    return absl::FailedPreconditionError(absl::StrFormat(
        "%s is not an http or https base URL with a host: %s", setting, valid.message()));
  }
  return text;
}

// One HTTP POST of a byte body, through the platform fetcher: the usage-log
// uploads.
//
//   absl::StatusOr<int> status = HttpPost(url, "application/x-protobuf", bytes,
//                                         absl::Seconds(30));
//   if (status.ok() && *status / 100 == 2) { ... }  // accepted
#ifndef TOLVA_PLATFORM_USAGE_LOG_HTTP_POST_H_
#define TOLVA_PLATFORM_USAGE_LOG_HTTP_POST_H_

#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"

namespace platform::usage_log {

// Sends `body` to `url` (an address the URL policy allows, platform/http/
// url_policy.h; redirects are not followed) and returns the HTTP status of
// the answer. Unavailable when no answer came (connection refused,
// time-out), InvalidArgument for an address the policy refuses.
absl::StatusOr<int> HttpPost(const std::string& url, absl::string_view content_type,
                             const std::string& body, absl::Duration timeout);

}  // namespace platform::usage_log

#endif  // TOLVA_PLATFORM_USAGE_LOG_HTTP_POST_H_

// Process-wide settings of the usage-log client, the event transport and the
// experiment-flag client.
//
// Their files live under one cache directory (by default the caches
// directory of platform::foundation::FileManager::Default()):
//   <cache>/usage_log/<log source>/        usage-log batches
//   <cache>/event_transport/<mapping id>/  event-transport batches
//   <cache>/experiment_flags/              experiment-flag values
//
// Uploads are off unless the setting TOLVA_USAGE_LOG_UPLOAD_URL names an
// address the URL policy allows (platform/http/url_policy.h) and the
// uploader has been started; without uploads the batch files stay on the
// device within their size bound.
#ifndef TOLVA_PLATFORM_USAGE_LOG_SETTINGS_H_
#define TOLVA_PLATFORM_USAGE_LOG_SETTINGS_H_

#include <cstdint>
#include <string>

#include "absl/functional/function_ref.h"

namespace platform::usage_log {

inline constexpr char kUsageLogDirectoryName[] = "usage_log";
inline constexpr char kEventTransportDirectoryName[] = "event_transport";
inline constexpr char kExperimentFlagsDirectoryName[] = "experiment_flags";

// Size bound of each batch directory.
inline constexpr int64_t kDefaultMaxStoredBytes = 1 << 20;

// The cache directory; set before the first client or transport is made.
void SetCacheDirectory(std::string directory);
std::string CacheDirectory();

// The upload URL: the setting TOLVA_USAGE_LOG_UPLOAD_URL when the URL policy
// allows it as a configured URL (https, or plain http to a loopback host;
// no user information, query or fragment), else "" (a refused value is
// ignored with a warning). `getenv` reads one variable and returns null when
// it is not set.
std::string UploadUrlFromEnvironment(absl::FunctionRef<const char*(const char*)> getenv);
std::string UploadUrlFromEnvironment();

// Starts automatic uploads: from now on the shared usage-log clients send
// each batch they write when an upload URL is set. Without it, batches are
// only stored.
void StartAutomaticUploads();
bool AutomaticUploadsStarted();

}  // namespace platform::usage_log

#endif  // TOLVA_PLATFORM_USAGE_LOG_SETTINGS_H_

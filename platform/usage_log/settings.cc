/*
 * Keeps the cache directory under a mutex and the upload switch in an atomic, both shared by the
 * whole process. The upload URL is not stored: each call reads and checks the environment again.
 */
#include "platform/usage_log/settings.h"

#include <atomic>
#include <cstdlib>

#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"
#include "platform/foundation/file_manager.h"
#include "platform/http/url_policy.h"

namespace platform::usage_log {
namespace {

absl::Mutex settings_mu(absl::kConstInit);
std::string* cache_directory ABSL_GUARDED_BY(settings_mu) = nullptr;

std::atomic<bool> automatic_uploads{false};

}  // namespace

void SetCacheDirectory(std::string directory) {
  absl::MutexLock lock(&settings_mu);
  // Allocated on first use and never freed, so no destructor runs at exit while another thread may
  // still read the string.
  if (cache_directory == nullptr) cache_directory = new std::string;
  *cache_directory = std::move(directory);
}

std::string CacheDirectory() {
  absl::MutexLock lock(&settings_mu);
  // An empty directory counts as unset, so SetCacheDirectory("") brings back the default.
  if (cache_directory == nullptr || cache_directory->empty()) {
    return foundation::FileManager::Default().CachesDirectory();
  }
  return *cache_directory;
}

std::string UploadUrlFromEnvironment(absl::FunctionRef<const char*(const char*)> getenv) {
  constexpr char kSetting[] = "TOLVA_USAGE_LOG_UPLOAD_URL";
  absl::StatusOr<std::optional<std::string>> url = http::UrlFromSetting(kSetting, getenv(kSetting));
  if (!url.ok()) {
    LOG(WARNING) << url.status().message() << "; uploads stay off";
    return "";
  }
  // An absent value is no error and gives "" without a warning.
  return url->value_or("");
}

std::string UploadUrlFromEnvironment() { return UploadUrlFromEnvironment(&std::getenv); }

void StartAutomaticUploads() { automatic_uploads.store(true); }

bool AutomaticUploadsStarted() { return automatic_uploads.load(); }

}  // namespace platform::usage_log

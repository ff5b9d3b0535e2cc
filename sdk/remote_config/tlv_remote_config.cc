/*
 * Serves configuration values by key and refreshes them from the stored file or the service.
 * fetchAndActivate starts a chain: the file is read on a background queue, judged on the main
 * thread, and if it is unusable or too old, an installation and then new configs are requested,
 * activated and saved. The outcome is announced by notifications. mu_ guards the value maps and
 * the progress flag, while current_log_event_context_ belongs to the one running fetch. A chain
 * ends in markFetchCompleteWithError, which releases both the context and the flag.
 */
#include "sdk/remote_config/tlv_remote_config.h"

#include "absl/strings/str_cat.h"
#include "nlohmann/json.hpp"
#include "platform/dispatch/queue.h"
#include "platform/foundation/notification_center.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/files/tlv_file_manager.h"
#include "sdk/core/tlv_log.h"
#include "sdk/core/tlv_safe_dispatch.h"
#include "sdk/core/tlv_utilities.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/events/tlv_remote_config_project.h"
#include "sdk/remote_config/tlv_config_content.h"
#include "sdk/remote_config/tlv_config_fetch_http_client.h"
#include "sdk/remote_config/tlv_remote_config_settings.h"
#include "sdk/remote_config/tlv_sorbel_installations_rest_client.h"

using platform::foundation::Dictionary;
using platform::foundation::ErrorPtr;
using platform::foundation::NotificationCenter;
using platform::foundation::Url;
using platform::usage_log::RemoteConfigLogEvent;

namespace {

using json = nlohmann::json;

constexpr char kConfigFileName[] = "remote_config.json";

absl::Mutex instance_mu(absl::kConstInit);
// A pointer to a shared_ptr, so that no destructor runs at program exit; deleteRemoteConfig is
// what frees it.
std::shared_ptr<TLVRemoteConfig>* shared_instance ABSL_GUARDED_BY(instance_mu) = nullptr;

}  // namespace

std::shared_ptr<TLVRemoteConfig> TLVRemoteConfig::remoteConfig() {
  // The instance is built while the lock is held. The mutex is not reentrant, so the constructors
  // and factories called here must not call remoteConfig() themselves.
  absl::MutexLock lock(&instance_mu);
  if (shared_instance == nullptr) {
    shared_instance = new std::shared_ptr<TLVRemoteConfig>(std::make_shared<TLVRemoteConfig>(
        TLVSorbelInstallationsRestClient::restClient(),
        TLVConfigFetchHTTPClient::configFetchHTTPClient(),
        TLVRemoteConfigDefaultLogger()));
  }
  return *shared_instance;
}

// Drops just the global reference. A fetch under way holds its own and runs to its end on the old
// instance, while the next remoteConfig() call makes a new one with no active values or defaults.
void TLVRemoteConfig::deleteRemoteConfig() {
  absl::MutexLock lock(&instance_mu);
  delete shared_instance;
  shared_instance = nullptr;
}

Url TLVRemoteConfig::pathForConfig() { return TLVRemoteConfigStorage::fileURL(kConfigFileName); }

// Service values are JSON texts inside strings: the raw text "true" with its quotation marks gives
// the word true, while the bare word true parses as a boolean and is refused. An empty raw value
// is let through first, since the parser would reject it. No value means failure, which differs
// from an empty string.
std::optional<std::string> TLVRemoteConfig::unquote(absl::string_view raw, ErrorPtr* error) {
  if (raw.empty()) return "";
  // The raw value must be the JSON text of one string.
  json parsed;
  try {
    parsed = json::parse(raw);
  } catch (const json::exception& e) {
    if (error != nullptr) *error = TLVRemoteConfigStorage::jsonError(e.what());
    return std::nullopt;
  }
  if (!parsed.is_string()) {
    tlv_saveInternalMLErrorWithDescription("Config value is not a JSON string.", error);
    return std::nullopt;
  }
  return parsed.get<std::string>();
}

// All or nothing: the first value that fails, in key order, discards the whole set and leaves its
// error in error. A partly converted set is never returned.
std::optional<std::map<std::string, std::string>> TLVRemoteConfig::convertConfig(
    const std::map<std::string, std::string>& raw, ErrorPtr* error) {
  std::map<std::string, std::string> converted;
  for (const auto& [key, value] : raw) {
    std::optional<std::string> text = unquote(value, error);
    if (!text) return std::nullopt;
    converted.emplace(key, *std::move(text));
  }
  return converted;
}

TLVRemoteConfig::TLVRemoteConfig(
    std::shared_ptr<TLVSorbelInstallationsRestClient> installation_id_client,
    std::shared_ptr<TLVConfigFetchHTTPClient> config_fetch_client,
    std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger, TLVClock clock)
    : installation_id_client_(std::move(installation_id_client)),
      config_fetch_client_(std::move(config_fetch_client)),
      remote_config_logger_(std::move(remote_config_logger)),
      clock_(std::move(clock)) {}

TLVRemoteConfig::~TLVRemoteConfig() = default;

void TLVRemoteConfig::setDefaults(const std::map<std::string, std::string>& defaults) {
  absl::MutexLock lock(&mu_);
  // Merges into the existing defaults: given keys are overwritten and others stay. clearDefaults
  // is needed first to replace the whole set.
  for (const auto& [key, value] : defaults) default_config_[key] = value;
}

void TLVRemoteConfig::clearDefaults() {
  absl::MutexLock lock(&mu_);
  default_config_.clear();
}

// Active values come before defaults, and an unknown key gives an empty string. A key that is
// active with an empty value also returns empty, without a look at the default. The result is a
// copy made under the lock, so a later replacement of the maps does not affect it.
std::string TLVRemoteConfig::configValueForKey(absl::string_view key) {
  absl::MutexLock lock(&mu_);
  if (active_config_) {
    if (auto it = active_config_->find(key); it != active_config_->end()) return it->second;
  }
  if (auto it = default_config_.find(key); it != default_config_.end()) return it->second;
  return "";
}

bool TLVRemoteConfig::isFetchInProgress() {
  absl::MutexLock lock(&mu_);
  return fetch_in_progress_;
}

void TLVRemoteConfig::setActiveConfig(std::map<std::string, std::string> config) {
  absl::MutexLock lock(&mu_);
  // emplace on the optional discards the previous map and builds a new one; nothing is merged. A
  // key missing from the new set therefore falls back to its default.
  active_config_.emplace(config.begin(), config.end());
}

// Call this without holding mu_. The mutex is not reentrant, and an observer that reads
// configValueForKey takes it. Without an error key no user info is attached at all.
void TLVRemoteConfig::post(const char* name, const char* error_key, ErrorPtr error) {
  std::optional<Dictionary> user_info;
  if (error_key != nullptr) user_info = Dictionary{{error_key, error}};
  NotificationCenter::Default().Post(name, shared_from_this(), std::move(user_info));
}

void TLVRemoteConfig::fetchAndActivate() {
  {
    // The test and the setting of the flag share one lock, so of several concurrent callers just
    // one starts a fetch. The others return at once and can rely on the notifications of the
    // running one. The block ends before the context is made, so mu_ is not held during the calls
    // that follow.
    absl::MutexLock lock(&mu_);
    if (fetch_in_progress_) return;
    fetch_in_progress_ = true;
  }
  current_log_event_context_ = remote_config_logger_->eventContextForRemoteConfigFetch();
  auto self = std::static_pointer_cast<TLVRemoteConfig>(shared_from_this());
  platform::dispatch::GlobalQueue(platform::dispatch::Qos::kDefault)->Async([self] {
    self->loadConfigFromDisk();
  });
}

// Runs on the background queue and touches no values itself. Content or error goes to
// didLoadConfigFromDisk on the main thread, and a failed read does not end the fetch, since that
// method then turns to the service.
void TLVRemoteConfig::loadConfigFromDisk() {
  ErrorPtr read_error;
  std::shared_ptr<TLVConfigContent> content;
  ErrorPtr error;
  if (std::optional<std::string> data =
          TLVRemoteConfigStorage::readFile(pathForConfig(), &read_error)) {
    content = TLVConfigContent::initWithJSONData(*data, current_log_event_context_, &error);
  } else {
    current_log_event_context_->addErrorOfType(RemoteConfigLogEvent::FILE_READ_FAILED);
    error = tlv_internalMLErrorWithDescription("Couldn't read file.", read_error);
  }
  auto self = std::static_pointer_cast<TLVRemoteConfig>(shared_from_this());
  TLVSafeDispatchOnMain([self, content = std::move(content), error = std::move(error)]() mutable {
    self->didLoadConfigFromDisk(std::move(content), std::move(error));
  });
}

void TLVRemoteConfig::didLoadConfigFromDisk(std::shared_ptr<TLVConfigContent> content,
                                            ErrorPtr error) {
  if (content != nullptr) {
    ErrorPtr conversion_error;
    std::optional<std::map<std::string, std::string>> converted =
        convertConfig(content->content(), &conversion_error);
    if (converted) {
      // A stored copy is activated even if it proves too old below, so its values serve while the
      // service is asked.
      setActiveConfig(*std::move(converted));
      post(TLVRemoteConfigLoadCacheDidSucceedNotification, nullptr, nullptr);
    } else {
      TLVLog(TLVLogLevelWarning, 8001, "Error parsing on-disk configs: %s",
             conversion_error ? conversion_error->Description() : kTLVNullDescription);
      current_log_event_context_->addErrorOfType(
          RemoteConfigLogEvent::FILE_READ_RETURNED_INVALID_DATA);
      post(TLVRemoteConfigLoadCacheDidFailNotification, TLVRemoteConfigLoadCacheErrorKey,
           conversion_error);
    }
    const double age = absl::ToDoubleSeconds(clock_() - content->fetchTimestamp());
    // A copy exactly at the maximum age still counts as fresh and ends the fetch without a
    // request. Moving the map out above leaves the optional engaged, so converted still tells
    // whether the conversion worked.
    if (converted && age <= TLVRemoteConfigMaximumAgeSeconds) {
      markFetchCompleteWithError(nullptr);
      return;
    }
  } else {
    TLVLog(TLVLogLevelWarning, 8000, "Error reading configs: %s",
           error ? error->Description() : kTLVNullDescription);
    post(TLVRemoteConfigLoadCacheDidFailNotification, TLVRemoteConfigLoadCacheErrorKey, error);
  }
  // The stored copy failed or is stale; the update goes on to the service.
  current_log_event_context_->markUnhandledErrorsAsPartiallyHandled();
  fetchFromService();
}

void TLVRemoteConfig::fetchFromService() {
  if (!config_fetch_client_->baseURL()) {
    // Without a service nothing is asked, not even an installation token.
    current_log_event_context_->addErrorOfType(RemoteConfigLogEvent::NO_CONNECTION);
    markFetchCompleteWithError(tlv_unknownMLErrorWithDescription(
        absl::StrCat("No remote-configuration service is set (", TLVRemoteConfigURLSetting, ").")));
    return;
  }
  auto self = std::static_pointer_cast<TLVRemoteConfig>(shared_from_this());
  installation_id_client_->getInstallationWithLogEventContext(
      current_log_event_context_,
      [self](std::shared_ptr<TLVSorbelInstallationInfo> info, ErrorPtr error) {
        // Either sign of failure ends the fetch, and a null error is replaced by one with a text,
        // because markFetchCompleteWithError takes null for success.
        if (info == nullptr || error != nullptr) {
          self->markFetchCompleteWithError(
              error ? error : tlv_unknownMLErrorWithDescription("No installation."));
          return;
        }
        // The context is still set here, since only markFetchCompleteWithError takes it away. Both
        // closures hold self, so the instance outlives the two requests.
        self->config_fetch_client_->fetchWithInstallationInfo(
            *info, self->current_log_event_context_,
            [self](std::shared_ptr<TLVConfigContent> content, ErrorPtr error) {
              self->didFetchConfig(std::move(content), std::move(error));
            });
      });
}

void TLVRemoteConfig::didFetchConfig(std::shared_ptr<TLVConfigContent> content, ErrorPtr error) {
  if (content == nullptr || error != nullptr) {
    markFetchCompleteWithError(error ? error
                                     : tlv_unknownMLErrorWithDescription("No configs fetched."));
    return;
  }
  ErrorPtr conversion_error;
  std::optional<std::map<std::string, std::string>> converted =
      convertConfig(content->content(), &conversion_error);
  // A set that does not convert is neither activated nor saved, so the values already active and
  // the file on disk stay as they were.
  if (!converted) {
    markFetchCompleteWithError(conversion_error
                                   ? conversion_error
                                   : tlv_unknownMLErrorWithDescription("Configs do not convert."));
    return;
  }
  setActiveConfig(*std::move(converted));
  auto self = std::static_pointer_cast<TLVRemoteConfig>(shared_from_this());
  // Activation comes before the save, so a failed write ends the fetch with an error though the
  // new values are in use. The content is saved with its raw values, not the converted ones,
  // because didLoadConfigFromDisk converts them again after reading.
  saveConfig(std::move(content), current_log_event_context_,
             [self](ErrorPtr save_error) { self->markFetchCompleteWithError(save_error); });
}

void TLVRemoteConfig::saveConfig(std::shared_ptr<TLVConfigContent> content,
                                 std::shared_ptr<TLVRemoteConfigLogEventContext> context,
                                 absl::AnyInvocable<void(ErrorPtr)> completion) {
  platform::dispatch::GlobalQueue(platform::dispatch::Qos::kDefault)
      ->Async([content = std::move(content), context = std::move(context),
               completion = std::move(completion)]() mutable {
        const std::string data = content->JSONData();
        ErrorPtr error;
        ErrorPtr directory_error;
        const Url path = pathForConfig();
        // The directory has to exist before the file can be written, so its failure skips the
        // write. A write counts as done only when the file is also reachable afterwards. Either
        // failure is recorded on the context before the completion, which goes on to finish that
        // context.
        if (!TLVRemoteConfigStorage::createDirectory(&directory_error)) {
          context->addErrorOfType(RemoteConfigLogEvent::DIRECTORY_CREATION_FAILED);
          error = tlv_internalMLErrorWithDescription(
              "Error creating remote config directory on disk.", directory_error);
        } else if (!TLVRemoteConfigStorage::writeFile(path, data, nullptr) ||
                   !TLVFileManager::isFileReachableAtURL(path)) {
          context->addErrorOfType(RemoteConfigLogEvent::FILE_WRITE_FAILED);
          error = tlv_unknownMLErrorWithDescription("Error saving remote config file on disk.");
        }
        TLVSafeCompleteOnMain(std::move(completion), error);
      });
}

// Every fetch has to end here exactly once. If a path skipped it, the flag would stay set and
// later fetchAndActivate calls would return at once; a second call would find the context already
// taken and use a null pointer.
void TLVRemoteConfig::markFetchCompleteWithError(ErrorPtr error) {
  bool has_active;
  {
    absl::MutexLock lock(&mu_);
    has_active = active_config_.has_value();
  }
  std::shared_ptr<TLVRemoteConfigLogEventContext> context = std::move(current_log_event_context_);
  current_log_event_context_ = nullptr;
  // Any active set counts, whether from this fetch, the file or an earlier fetch, since the
  // application then still has values to work with. The marking must come before finish.
  if (has_active) context->markUnhandledErrorsAsPartiallyHandled();
  context->finish();
  if (error == nullptr) {
    post(TLVRemoteConfigFetchAndActivateDidSucceedNotification, nullptr, nullptr);
  } else {
    post(TLVRemoteConfigFetchAndActivateDidFailNotification,
         TLVRemoteConfigFetchAndActivateErrorKey, error);
  }
  // The flag falls last, after the context has been taken and finished, so a new fetch cannot
  // store its own context while this one is being closed. Until then a call to fetchAndActivate
  // returns without effect.
  absl::MutexLock lock(&mu_);
  fetch_in_progress_ = false;
}

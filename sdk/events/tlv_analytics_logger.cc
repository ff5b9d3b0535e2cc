/*
 * Sends SDK usage events to the usage log and, for some logger types, to a second transport. The
 * factories end in one overload that keeps a logger per context name and module in a process-wide
 * map. Each event passes through logEvent, which checks the collection switch and adds the system
 * information; the throttled variants limit events by name before that. Aggregation runs beside
 * the throttle: it collects durations by event name and key, and now and then sends their
 * statistics through logEvent too.
 */
#include "sdk/events/tlv_analytics_logger.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "absl/base/const_init.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/uuid.h"
#include "sdk/core/tlv_log.h"
#include "sdk/core/tlv_utilities.h"

using platform::usage_log::DurationStats;
using platform::usage_log::EventName;
using platform::usage_log::SdkLogEvent;
using platform::usage_log::SystemInfo;

namespace {

// Constant initialization makes the mutex usable even from constructors of other static objects.
absl::Mutex analytics_logger_instances_mu(absl::kConstInit);

std::map<std::string, std::shared_ptr<TLVAnalyticsLogger>>& AnalyticsLoggerInstances()
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(analytics_logger_instances_mu) {
  // The map is never destroyed, so loggers can still be fetched while the process shuts down.
  static auto* instances = new std::map<std::string, std::shared_ptr<TLVAnalyticsLogger>>;
  return *instances;
}

std::atomic<bool> analytics_throttling_disabled{false};

// Never changed in this system.
constexpr bool kAggregationEnabled = true;

const std::string& BackupSDKInstanceID() {
  // Made once per process, so the id stays the same for this run even when it cannot be stored.
  static const std::string* id = new std::string(platform::foundation::NewUUIDString());
  return *id;
}

}  // namespace

double TLVLoggerProcessInfo::systemUptime() const { return platform::foundation::SystemUptime(); }

std::shared_ptr<TLVAnalyticsLogger> TLVAnalyticsLogger::statsLoggerForContext(
    const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion, int loggerType) {
  return statsLoggerForContext(context, sdkVersion, loggerType, "NA");
}

std::shared_ptr<TLVAnalyticsLogger> TLVAnalyticsLogger::statsLoggerForContext(
    const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion, int loggerType,
    const std::string& tfLiteVersion) {
  // Runs before the log client and the transport below are created. The last overload calls it
  // again for callers that bring their own.
  TLVSetUpThirdPartyLogging();
  return statsLoggerForContext(
      context, sdkVersion,
      platform::usage_log::UsageLogClient::ForLogSource(TLVUsageLogSource, /*anonymous=*/true),
      TLVTramlogTransport::defaultTransport(), loggerType,
      &platform::foundation::UserDefaults::Standard(), tfLiteVersion,
      std::make_shared<TLVLoggerProcessInfo>());
}

std::shared_ptr<TLVAnalyticsLogger> TLVAnalyticsLogger::statsLoggerForContext(
    const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion,
    std::shared_ptr<platform::usage_log::UsageLogClient> usageLogClient,
    std::shared_ptr<TLVLogTransport> tramlogTransport, int loggerType,
    platform::foundation::UserDefaults* userDefaults, const std::string& tfLiteVersion) {
  return statsLoggerForContext(context, sdkVersion, std::move(usageLogClient),
                               std::move(tramlogTransport), loggerType, userDefaults,
                               tfLiteVersion, std::make_shared<TLVLoggerProcessInfo>());
}

std::shared_ptr<TLVAnalyticsLogger> TLVAnalyticsLogger::statsLoggerForContext(
    const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion,
    std::shared_ptr<platform::usage_log::UsageLogClient> usageLogClient,
    std::shared_ptr<TLVLogTransport> tramlogTransport, int loggerType,
    platform::foundation::UserDefaults* userDefaults, const std::string& tfLiteVersion,
    std::shared_ptr<TLVLoggerProcessInfo> processInfo) {
  TLVSetUpThirdPartyLogging();
  // Checked before keyForContext, which dereferences the context.
  if (context == nullptr) {
    TLVLog(TLVLogLevelWarning, 15000, "Input context can not be nil: %s",
           "statsLoggerForContext:sdkVersion:usageLogClient:tramlogTransport:loggerType:"
           "userDefaults:tfLiteVersion:processInfo:");
    return nullptr;
  }
  // Only context name and module form the key, as in "app|vision". The version, clients and
  // defaults of the first call stay in force; a later call with other values gets the existing
  // logger and its arguments are dropped.
  std::string key = keyForContext(context, loggerType);
  // Held across look-up and creation, so two threads cannot make two loggers for one key. The
  // constructor must not ask for a logger itself, since this mutex is not recursive.
  absl::MutexLock lock(&analytics_logger_instances_mu);
  // A new key starts as a null entry; the reference lets the code below fill it in place.
  std::shared_ptr<TLVAnalyticsLogger>& instance = AnalyticsLoggerInstances()[key];
  if (instance == nullptr) {
    instance = std::make_shared<TLVAnalyticsLogger>(
        context, sdkVersion, std::move(usageLogClient), std::move(tramlogTransport), loggerType,
        userDefaults, tfLiteVersion, std::move(processInfo));
  }
  return instance;
}

void TLVAnalyticsLogger::clearLoggerInstances() {
  absl::MutexLock lock(&analytics_logger_instances_mu);
  // Loggers still held elsewhere live on; the next request makes a new one with empty throttling
  // and aggregation state.
  AnalyticsLoggerInstances().clear();
}

std::string TLVAnalyticsLogger::keyForContext(const std::shared_ptr<TLVContext>& context,
                                              int loggerType) {
  // Types without a module name share one placeholder, and therefore one logger per context.
  return absl::StrCat(context->name(), "|",
                      moduleNameFromLoggerType(loggerType).value_or(kTLVNullDescription));
}

// The names go into both the instance key and the stored collection switch. Changing one would
// leave a user's saved opt-out under the old key, and collection would count as enabled again.
std::optional<std::string> TLVAnalyticsLogger::moduleNameFromLoggerType(int loggerType) {
  // Types 1 to 4 belong to other modules of the SDK family.
  switch (loggerType) {
    case TLVLoggerTypeCommonDownloader:
      return "commonDownloader";
    case 1:
    case 2:
    case 3:
    case 4:
      return absl::StrCat("sdkModule", loggerType);
    case TLVLoggerTypeRemoteConfig:
      return "remoteConfig";
    case TLVLoggerTypeVision:
      return "vision";
    default:
      return std::nullopt;
  }
}

bool TLVAnalyticsLogger::isThrottlingDisabled() { return analytics_throttling_disabled.load(); }

void TLVAnalyticsLogger::setThrottlingDisabled(bool disabled) {
  // Affects logThrottledEvent alone; the interval between aggregate logs still applies.
  analytics_throttling_disabled.store(disabled);
}

// Takes the durations by value because it sorts them. A percentile is the element at index
// fraction times n, rounded down: {10, 20, 30, 40} gives 20, 30 and 40 for the quartiles and 25 on
// average. With one element all the values are equal.
std::optional<DurationStats> TLVAnalyticsLogger::statisticsFromDurations(
    std::vector<uint64_t> durations) {
  // Without this, front() would be undefined and the average would divide by zero.
  if (durations.empty()) return std::nullopt;
  std::sort(durations.begin(), durations.end());
  const size_t n = durations.size();
  auto at = [&](double fraction) {
    return durations[static_cast<size_t>(fraction * static_cast<double>(n))];
  };
  DurationStats stats;
  stats.set_min_duration_ms(durations.front());
  stats.set_max_duration_ms(durations.back());
  stats.set_p25_duration_ms(at(0.25));
  stats.set_median_duration_ms(at(0.5));
  stats.set_p75_duration_ms(at(0.75));
  // The 64-bit start value makes the whole sum 64-bit. The division drops the remainder, so {1, 2}
  // averages to 1.
  stats.set_avg_duration_ms(std::accumulate(durations.begin(), durations.end(), uint64_t{0}) / n);
  return stats;
}

std::string TLVAnalyticsLogger::valueDescriptionOfMessage(
    const google::protobuf::Message& message) {
  return message.ShortDebugString();
}

// Null defaults and null process info are replaced by the standard ones. The defaults are held as
// a plain pointer and must outlive the logger. Of the context only the name is used, in the key of
// the collection switch.
TLVAnalyticsLogger::TLVAnalyticsLogger(
    const std::shared_ptr<TLVContext>& context, std::string sdkVersion,
    std::shared_ptr<platform::usage_log::UsageLogClient> usageLogClient,
    std::shared_ptr<TLVLogTransport> tramlogTransport, int loggerType,
    platform::foundation::UserDefaults* userDefaults, std::string tfLiteVersion,
    std::shared_ptr<TLVLoggerProcessInfo> processInfo)
    : usage_log_client_(std::move(usageLogClient)),
      tramlog_transport_(std::move(tramlogTransport)),
      logger_type_(loggerType),
      user_defaults_(userDefaults != nullptr ? userDefaults
                                             : &platform::foundation::UserDefaults::Standard()),
      stats_collection_key_(absl::StrFormat(
          "com.ostrand.sorbel.ml.%s.%s.isStatsCollectionEnabled",
          moduleNameFromLoggerType(loggerType).value_or(kTLVNullDescription), context->name())),
      sdk_version_(std::move(sdkVersion)),
      tf_lite_version_(std::move(tfLiteVersion)),
      process_info_(processInfo != nullptr ? std::move(processInfo)
                                           : std::make_shared<TLVLoggerProcessInfo>()) {}

SystemInfo TLVAnalyticsLogger::systemInfo(bool loggedByUsageLogClient) {
  SystemInfo info;
  info.set_tf_lite_schema_version(tf_lite_version_.empty() ? "NA" : tf_lite_version_);
  const platform::foundation::Bundle& bundle = platform::foundation::Bundle::Main();
  info.set_app_id(bundle.identifier());
  info.set_app_version(bundle.version());
  info.set_sdk_version(sdk_version_);
  for (const std::string& language : platform::foundation::PreferredLanguages()) {
    info.add_languages(language);
  }
  // May store a new id in the user defaults as a side effect.
  info.set_sdk_instance_id(SDKInstanceID());
  info.set_logged_by_usage_log_client(loggedByUsageLogClient);
  info.set_is_standalone_sdk(true);
  return info;
}

void TLVAnalyticsLogger::logEvent(SdkLogEvent event, EventName name) {
  // Checked before the system information is built, so a logger that is switched off neither sends
  // anything nor creates an instance id.
  if (!isStatsCollectionEnabled()) return;
  *event.mutable_system_info() = systemInfo(/*loggedByUsageLogClient=*/true);
  // Replaces any name or system information the caller had put in the event.
  event.set_event_name(name);
  if (usage_log_client_ != nullptr) {
    platform::usage_log::LogEvent logEvent = usage_log_client_->NewEvent();
    logEvent.set_anonymous(true);
    logEvent.set_extension(event.SerializeAsString());
    usage_log_client_->Log(std::move(logEvent));
  }
  if (isTramlogEnabled() && tramlog_transport_ != nullptr) {
    // The transport gets a copy whose flag says that it did not come through the usage log client;
    // the rest of the content is the same.
    SdkLogEvent copy = event;
    copy.mutable_system_info()->set_logged_by_usage_log_client(false);
    tramlog_transport_->transportLogEvent(copy);
  }
}

void TLVAnalyticsLogger::logThrottledEvent(SdkLogEvent event, EventName name) {
  // Tested before the timestamp is touched, so events dropped while collection is off do not use
  // up the interval.
  if (!isStatsCollectionEnabled()) return;
  double now = process_info_->systemUptime();
  {
    // Callers on several threads share a logger.
    absl::MutexLock lock(&timestamps_mu_);
    // Look-up and update share one lock, so of two simultaneous callers only one finds the event
    // due. The slot belongs to the name alone: events with the same name but different contents
    // throttle each other. An event exactly one interval later is still dropped.
    auto it = log_timestamps_.find(name);
    bool due = it == log_timestamps_.end() || isThrottlingDisabled() ||
               now - it->second > TLVThrottlingIntervalSeconds;
    if (!due) return;
    // Only events let through move the timestamp, so a steady stream still passes about one per
    // interval.
    log_timestamps_[name] = now;
  }
  logEvent(std::move(event), name);
}

void TLVAnalyticsLogger::logThrottledEvent(SdkLogEvent event, EventName name,
                                           TLVAggregationProvider& aggregationProvider) {
  // Copied first because the event is moved away in the next call. Aggregation then sees every
  // event, including those the throttle dropped.
  SdkLogEvent copy = event;
  logThrottledEvent(std::move(event), name);
  if (kAggregationEnabled) aggregateOnLogEvent(copy, name, aggregationProvider);
}

void TLVAnalyticsLogger::aggregateOnLogEvent(const SdkLogEvent& event, EventName name,
                                             TLVAggregationProvider& aggregationProvider) {
  // Recursive because shouldSendAggregateLogForEventName takes the same mutex while it is held
  // here.
  std::lock_guard<std::recursive_mutex> lock(aggregation_mu_);
  uint64_t durationMs = aggregationProvider.durationMsFromLogEvent(event);
  EventName aggregationName = aggregationProvider.aggregationEventNameFromCommonLogEvent(event);
  // An unknown name or a missing key drops the duration before anything is stored.
  if (aggregationName == platform::usage_log::UNKNOWN_EVENT) {
    TLVLog(TLVLogLevelError, 15001, "Provider failed to parse aggregation event name.");
    return;
  }
  std::unique_ptr<google::protobuf::Message> key =
      aggregationProvider.aggregatedLogEventKeyFromLogEvent(event);
  if (key == nullptr) {
    TLVLog(TLVLogLevelError, 15002, "Provider failed to parse aggregation log event key.");
    return;
  }
  std::string keyBytes;
  {
    // The inner scope matters: the streams write out and trim their buffer when destroyed, so
    // `keyBytes` is complete only after it.
    google::protobuf::io::StringOutputStream output(&keyBytes);
    google::protobuf::io::CodedOutputStream coded(&output);
    // Equal keys must give equal bytes, or one group would split into several; map fields have no
    // fixed order otherwise.
    coded.SetSerializationDeterministic(true);
    key->SerializeToCodedStream(&coded);
  }
  Durations& entry = durations_[aggregationName][keyBytes];
  // The first key message stands for the group; later equal ones are discarded.
  if (entry.key == nullptr) entry.key = std::move(key);
  entry.durationsMs.push_back(durationMs);

  // No timer is involved. The first event of a name is sent at once as a group of one; later
  // durations wait until an event of that name arrives after the interval has passed.
  if (!shouldSendAggregateLogForEventName(aggregationName)) return;
  // Taken out before logging, so the next interval starts empty. `groups` owns what the pointers
  // in `ordered` refer to and must outlive the loop.
  std::map<std::string, Durations> groups = std::move(durations_[aggregationName]);
  durations_.erase(aggregationName);
  std::vector<std::pair<std::string, const Durations*>> ordered;
  for (const auto& [bytes, group] : groups) {
    ordered.emplace_back(valueDescriptionOfMessage(*group.key), &group);
  }
  // Sorting by the readable text fixes the order in which groups are sent; equal texts keep their
  // byte order.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [description, group] : ordered) {
    // Always has a value here, as a group is created together with its first duration.
    std::optional<DurationStats> stats = statisticsFromDurations(group->durationsMs);
    SdkLogEvent aggregated = aggregationProvider.aggregatedLogEventFromLogEventKey(
        *group->key, static_cast<int64_t>(group->durationsMs.size()), *stats);
    // Read before the move, because the order in which arguments are evaluated is not fixed.
    EventName aggregatedName = aggregated.event_name();
    // Uses logEvent directly: the groups can share a name, and the throttle would then let only
    // the first through.
    logEvent(std::move(aggregated), aggregatedName);
  }
}

// Asking has an effect: a true answer starts a new interval, so call it only when the logs will be
// sent.
bool TLVAnalyticsLogger::shouldSendAggregateLogForEventName(EventName name) {
  std::lock_guard<std::recursive_mutex> lock(aggregation_mu_);
  double now = process_info_->systemUptime();
  auto it = last_aggregation_times_.find(name);
  if (it != last_aggregation_times_.end() && now - it->second <= TLVThrottlingIntervalSeconds) {
    return false;
  }
  last_aggregation_times_[name] = now;
  return true;
}

bool TLVAnalyticsLogger::isStatsCollectionEnabled() const {
  // Absence means enabled, so it has to be told apart from a stored false.
  if (!user_defaults_->ObjectForKey(stats_collection_key_).has_value()) return true;
  return user_defaults_->BoolForKey(stats_collection_key_);
}

void TLVAnalyticsLogger::setStatsCollectionEnabled(bool enabled) {
  // Enabling removes the entry instead of storing true, which returns to the default.
  absl::Status status = enabled ? user_defaults_->RemoveObjectForKey(stats_collection_key_)
                                : user_defaults_->SetBool(stats_collection_key_, false);
  // The switch stays changed in memory; the defaults log the write failure.
  status.IgnoreError();
}

bool TLVAnalyticsLogger::isTramlogEnabled() const {
  // Other types reach only the usage log client, even when a transport was given.
  return logger_type_ == 2 || logger_type_ == 4 || logger_type_ == TLVLoggerTypeRemoteConfig;
}

std::string TLVAnalyticsLogger::SDKInstanceID() {
  std::optional<std::string> stored = user_defaults_->StringForKey(TLVSDKInstanceIDKey);
  // An empty stored id counts as missing and is replaced.
  if (stored.has_value() && !stored->empty()) return *stored;
  const std::string& backup = BackupSDKInstanceID();
  // Stored so that later runs find the same id. If the write fails, the backup is still returned.
  user_defaults_->SetString(TLVSDKInstanceIDKey, backup).IgnoreError();
  return backup;
}

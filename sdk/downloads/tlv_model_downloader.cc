/*
 * Brings a remote model to the device: it retrieves the model's record, decides whether a fetch is
 * needed, streams the package to a temporary file, checks its SHA-256 and hands it to the
 * delegate. The delegate's answer completes the progress and posts a success or failure
 * notification. These steps and the queued record changes run on one serial queue, so they do not
 * interleave. The pending and downloaded hashes in the user defaults say what is under way and
 * what is installed, while the fetcher, the progress and the hash being installed are guarded by
 * mu_.
 */
#include "sdk/downloads/tlv_model_downloader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/notification.h"
#include "nlohmann/json.hpp"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/files/tlv_file_manager.h"
#include "sdk/core/tlv_log.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_model_download_notifications.h"
#include "sdk/core/tlv_progress.h"
#include "sdk/core/tlv_remote_model.h"
#include "sdk/core/tlv_remote_model_info.h"
#include "sdk/core/tlv_utilities.h"
#include "sdk/downloads/tlv_model_download_utilities.h"
#include "sdk/downloads/tlv_model_hasher.h"
#include "sdk/downloads/tlv_model_preferences_manager.h"

using platform::foundation::Dictionary;
using platform::foundation::ErrorPtr;
using platform::foundation::Progress;
using platform::foundation::Url;
using platform::foundation::UserDefaults;
namespace ul = platform::usage_log;
using DownloadEvent = ul::ModelDownloadLogEvent;

namespace {

// These names end the keys that modelDownloadKeyStringWithName builds. Changing one leaves the
// values stored under the old key unread.
constexpr char kDownloadedHash[] = "downloaded_hash";
constexpr char kPendingHash[] = "pending_hash";
constexpr char kSessionConfig[] = "session_config";
// Shared by downloadedModelTempFileURL, which names the file, and
// removeDownloadFilesWithoutPendingRecords, which recognises download files by this prefix. Both
// must go on using the same value.
constexpr char kTempFilePrefix[] = "zqml_model__";
constexpr char kSessionConfigFallback[] = "session_config_fallback";
constexpr char kFailedToDownload[] = "Failed to download the model from the server.";
constexpr char kNotEnoughSpace[] =
    "Failed to download model because there wasn't enough disk space available on the device.";
constexpr char kHashMismatch[] = "The SHA-256 of the downloaded model is invalid.";
constexpr char kIncompatible[] = "The requested model is incompatible with the current app.";
constexpr char kInvalid[] = "The requested model is invalid.";
constexpr char kSelfIsNil[] = "Failed to download model because self is nil.";

// Errors in TLVErrorDomain carry canonical status codes. isHostFailure reads this one as a failed
// fetch, so giving it to an error of another kind changes how that error is classed.
constexpr int64_t kCodeUnknown = static_cast<int64_t>(absl::StatusCode::kUnknown);
constexpr int64_t kCodeResourceExhausted =
    static_cast<int64_t>(absl::StatusCode::kResourceExhausted);
constexpr int64_t kCodeInternal = static_cast<int64_t>(absl::StatusCode::kInternal);

// Codes of TLVDownloadErrorDomain.
constexpr int64_t kDownloadErrorSelfIsNil = 0;
constexpr int64_t kDownloadErrorHashMismatch = 1;
constexpr int64_t kDownloadErrorIncompatible = 2;

ErrorPtr DownloadError(int64_t code, std::string description) {
  ErrorPtr error;
  tlv_saveDownloadErrorWithCode(code, std::move(description), &error);
  return error;
}

// The error of a fetch that failed on this side rather than the server's:
// a body longer than the record announces, or a temporary file that could
// not be made or written (the model named by `modelName`, never by a path).
ErrorPtr LocalFetchError(const platform::http::FetchResult& result, const TLVRemoteModelInfo& info,
                         const std::string& modelName) {
  // Tested before the errno, because the last branch describes an errno and a body that was too
  // long need not have set one.
  if (result.body_too_large) {
    return tlv_mlErrorWithCode(
        kCodeUnknown, absl::StrCat("Failed to download the model from the server: it is larger "
                                   "than the expected ",
                                   info.size().value_or(0), " bytes."));
  }
  // A used-up disk quota is reported like a full disk, since the user meets the same lack of space
  // in both cases.
  if (result.destination_errno == ENOSPC || result.destination_errno == EDQUOT) {
    return tlv_mlErrorWithCode(kCodeResourceExhausted, kNotEnoughSpace);
  }
  return tlv_mlErrorWithCode(kCodeInternal,
                             absl::StrCat("Failed to save the downloaded ", modelName, ": ",
                                          std::strerror(result.destination_errno)));
}

std::string DescriptionOf(const ErrorPtr& error) {
  return error != nullptr ? error->Description() : kTLVNullDescription;
}

std::string TextOrNull(const std::optional<std::string>& text) {
  return text.has_value() ? *text : kTLVNullDescription;
}

// The map holds strong references, so a downloader stays alive between requests until
// clearModelDownloaderInstances drops it.
struct DownloaderRegistryState {
  absl::Mutex mu;
  std::map<std::string, std::shared_ptr<TLVModelDownloader>> downloaders ABSL_GUARDED_BY(mu);
};

DownloaderRegistryState& DownloaderRegistry() {
  // Allocated once and not destroyed, so threads still running while the process exits can go on
  // using the mutex and the map.
  static auto* registry = new DownloaderRegistryState;
  return *registry;
}

// Entries of the form context|identifier|hash for models found to be bad after installation. They
// live in memory, so the refusal they cause ends with the process or with
// clearInvalidRemoteModels.
struct InvalidModels {
  absl::Mutex mu;
  std::set<std::string> entries ABSL_GUARDED_BY(mu);
};

InvalidModels& InvalidModelSet() {
  static auto* models = new InvalidModels;
  return *models;
}

// One unit stands for the whole download until the first progress callback replaces it with byte
// counts. Cancelling goes through cancelDownloadInFlight, not through the progress object.
std::shared_ptr<Progress> NewProgress() {
  auto progress = Progress::WithTotalUnitCount(1);
  progress->set_cancellable(false);
  return progress;
}

std::shared_ptr<UserDefaults> StandardUserDefaults() {
  // The aliasing constructor with an empty owner yields a pointer that counts no references and
  // deletes nothing, as the standard defaults do not belong to the downloader.
  return std::shared_ptr<UserDefaults>(std::shared_ptr<void>(), &UserDefaults::Standard());
}

}  // namespace

// The outcome of hashing a file: the digest, or the hasher's error.
struct TLVModelDownloader::Digest {
  // digestOfFileAtPath leaves this set whenever `error` is null, so a caller that has ruled out an
  // error may dereference it.
  std::optional<std::string> digest;
  ErrorPtr error;
};

// Class-wide state.

std::shared_ptr<TLVModelDownloader> TLVModelDownloader::downloaderForRemoteModel(
    const std::shared_ptr<TLVRemoteModel>& remoteModel, const std::shared_ptr<TLVContext>& context,
    const std::shared_ptr<TLVModelInfoRetrieverInterop>& modelInfoRetriever) {
  // One downloader serves a context and model pair: context "c" and model "m" share the key "c|m".
  std::string key = absl::StrCat(context->name(), "|", remoteModel->identifier());
  DownloaderRegistryState& registry = DownloaderRegistry();
  // Held across the lookup and the construction, so two simultaneous requests for a key cannot
  // create two downloaders, which would both write to the same temporary file. For a key already
  // present, the retriever passed in is not used.
  absl::MutexLock lock(&registry.mu);
  std::shared_ptr<TLVModelDownloader>& downloader = registry.downloaders[key];
  if (downloader == nullptr) {
    downloader = std::make_shared<TLVModelDownloader>(remoteModel, context, modelInfoRetriever);
  }
  return downloader;
}

// Drops the registry's references and nothing more. A downloader that someone else still holds
// lives on, and the next request for its key creates another one beside it.
void TLVModelDownloader::clearModelDownloaderInstances() {
  std::map<std::string, std::shared_ptr<TLVModelDownloader>> dropped;
  DownloaderRegistryState& registry = DownloaderRegistry();
  {
    absl::MutexLock lock(&registry.mu);
    dropped.swap(registry.downloaders);
  }
  // Destroyed outside the lock: a downloader's teardown stops its fetches.
}

void TLVModelDownloader::clearInvalidRemoteModels() {
  InvalidModels& models = InvalidModelSet();
  absl::MutexLock lock(&models.mu);
  models.entries.clear();
}

std::set<std::string> TLVModelDownloader::invalidRemoteModels() {
  InvalidModels& models = InvalidModelSet();
  absl::MutexLock lock(&models.mu);
  return models.entries;
}

platform::http::Request TLVModelDownloader::URLRequestWithURL(
    const Url& url, const std::map<std::string, std::string>& headers) {
  // A package's address and headers hold nothing private, so the download
  // may follow a redirect to a mirror.
  platform::http::Request request{.url = url.absolute_string(),
                                  .secrets = platform::http::Request::Secrets::kNone};
  for (const auto& [name, value] : headers) request.headers.emplace_back(name, value);
  return request;
}

// Tells failures of the serving host from those on the device. An HTTP status shows that a server
// answered with a failure. Lack of disk space (kCodeResourceExhausted) and a failed write
// (kCodeInternal) give false.
bool TLVModelDownloader::isHostFailure(const platform::foundation::Error& error) {
  if (error.user_info().count(TLVErrorUserInfoKeyHttpStatusCode) > 0) return true;
  // The fetch itself failed, or brought more bytes than announced.
  if (error.domain() == TLVErrorDomain) return error.code() == kCodeUnknown;
  // Bytes with the wrong digest are put down to the host. The other codes of this domain, a
  // vanished downloader and an incompatible model, are not.
  return error.domain() == TLVDownloadErrorDomain && error.code() == kDownloadErrorHashMismatch;
}

// Allows one percent plus 64 bytes over the announced size: 1000 gives 1000 + 10 + 64 = 1074. The
// addition would overflow for sizes near the int64 maximum, so sizes above half of it return the
// maximum.
int64_t TLVModelDownloader::maxDownloadSizeForExpectedSize(int64_t size) {
  if (size > std::numeric_limits<int64_t>::max() / 2) return std::numeric_limits<int64_t>::max();
  return size + size / 100 + 64;
}

// Asks for five times the model's size: a size of 100 needs 500 free, and 499 is refused. A size
// or free space below 1 means unknown and does not block the download.
bool TLVModelDownloader::isDiskSpaceSufficient(int64_t size, int64_t freeSpace) {
  if (size < 1 || freeSpace < 1) return true;
  // Beyond this size 5 * size would overflow, and no int64 amount of free space could be enough.
  if (size > std::numeric_limits<int64_t>::max() / 5) return false;
  return freeSpace >= 5 * size;
}

// Creation and teardown.

TLVModelDownloader::TLVModelDownloader(
    std::shared_ptr<TLVRemoteModel> remoteModel, std::shared_ptr<TLVContext> context,
    std::shared_ptr<TLVModelInfoRetrieverInterop> modelInfoRetriever)
    : TLVModelDownloader(remoteModel, context,
                         std::make_shared<TLVModelDownloadLogger>(remoteModel, context),
                         std::move(modelInfoRetriever), std::make_shared<TLVModelHasher>(),
                         TLVModelPreferencesManager::sharedManager(),
                         std::make_unique<platform::http::FetcherService>(),
                         StandardUserDefaults()) {}

// context_name_ is read from context_ and operation_queue_ is built on dispatch_queue_. Members
// are initialised in the order the class declares them, so context_ and dispatch_queue_ must stay
// declared before the members that use them. The context must not be null.
TLVModelDownloader::TLVModelDownloader(
    std::shared_ptr<TLVRemoteModel> remoteModel, std::shared_ptr<TLVContext> context,
    std::shared_ptr<TLVModelDownloadLogger> logger,
    std::shared_ptr<TLVModelInfoRetrieverInterop> modelInfoRetriever,
    std::shared_ptr<TLVModelHasher> hasher,
    std::shared_ptr<TLVModelPreferencesManager> preferencesManager,
    std::unique_ptr<platform::http::FetcherService> fetcherService,
    std::shared_ptr<UserDefaults> userDefaults)
    : remote_model_(std::move(remoteModel)),
      context_(std::move(context)),
      context_name_(context_->name()),
      download_logger_(std::move(logger)),
      model_info_retriever_(std::move(modelInfoRetriever)),
      hasher_(std::move(hasher)),
      preferences_manager_(std::move(preferencesManager)),
      user_defaults_(std::move(userDefaults)),
      dispatch_queue_(platform::dispatch::NewSerialQueue(kQueueLabel)),
      hash_callback_queue_(platform::dispatch::NewSerialQueue(kHashCallbackQueueLabel)),
      operation_queue_(kQueueLabel, dispatch_queue_),
      fetcher_service_(std::move(fetcherService)),
      progress_(NewProgress()) {
  // Fetch callbacks then arrive on the serial queue, where they cannot overlap with queued record
  // changes or with another step of a download.
  fetcher_service_->set_callback_queue(dispatch_queue_);
}

// A pending record names a fetch that ends with this object, so it is cleared as the fetchers
// stop. Callbacks that run later find their weak pointer expired and return early.
TLVModelDownloader::~TLVModelDownloader() {
  savePendingModelHash(std::nullopt);
  fetcher_service_->StopAllFetchers();
}

// shared_from_this needs a live shared_ptr owner, so neither this nor weakSelf may be called from
// the constructor or the destructor.
std::shared_ptr<TLVModelDownloader> TLVModelDownloader::self() {
  return std::static_pointer_cast<TLVModelDownloader>(shared_from_this());
}

std::weak_ptr<TLVModelDownloader> TLVModelDownloader::weakSelf() { return self(); }

std::string TLVModelDownloader::Description() const {
  return absl::StrCat("TLVModelDownloader ", context_name_, "|", remote_model_->identifier());
}

// Accessors.

std::shared_ptr<Progress> TLVModelDownloader::progress() {
  absl::MutexLock lock(&mu_);
  return progress_;
}

// Null means start over with a fresh progress. The object passed in is changed as well: it is made
// non-cancellable like the ones created here.
void TLVModelDownloader::setProgress(std::shared_ptr<Progress> progress) {
  if (progress == nullptr) progress = NewProgress();
  progress->set_cancellable(false);
  absl::MutexLock lock(&mu_);
  progress_ = std::move(progress);
}

std::optional<absl::Duration> TLVModelDownloader::maxRetryInterval() {
  absl::MutexLock lock(&mu_);
  return max_retry_interval_;
}

void TLVModelDownloader::setMaxRetryInterval(std::optional<absl::Duration> interval) {
  absl::MutexLock lock(&mu_);
  max_retry_interval_ = interval;
}

std::shared_ptr<TLVModelDownloading> TLVModelDownloader::delegate() {
  absl::MutexLock lock(&mu_);
  return delegate_.lock();
}

// Held weakly, so the downloader does not keep its delegate alive. Once the delegate is gone,
// delegate() returns null and notifyModelDownloadCompleted returns without reporting.
void TLVModelDownloader::setDelegate(const std::shared_ptr<TLVModelDownloading>& delegate) {
  absl::MutexLock lock(&mu_);
  delegate_ = delegate;
}

// Records.

std::string TLVModelDownloader::modelDownloadKeyStringWithName(absl::string_view name) const {
  // After the fixed prefix, bundle "b", context "c", model "m" and name "pending_hash" give
  // "b.c.m.pending_hash". removeDownloadFilesWithoutPendingRecords takes keys of this shape apart,
  // so the two must change together.
  return absl::StrCat("com.ostrand.sorbel.ml.cloud.",
                      platform::foundation::Bundle::Main().identifier(), ".", context_name_, ".",
                      remote_model_->identifier(), ".", name);
}

// A read of one record takes no records lock: the user defaults answer it
// whole, and so it never waits for a record change's disk write.
std::optional<std::string> TLVModelDownloader::downloadedModelHash() {
  return user_defaults_->StringForKey(modelDownloadKeyStringWithName(kDownloadedHash));
}

// An empty hash is treated like no hash and removes the record, so no empty value is stored that
// would have to be told apart from a missing one.
void TLVModelDownloader::saveDownloadedModelHash(const std::optional<std::string>& hash) {
  absl::MutexLock lock(&records_mu_);
  std::string key = modelDownloadKeyStringWithName(kDownloadedHash);
  // The user defaults log their own write failures.
  if (hash.has_value() && !hash->empty()) {
    (void)user_defaults_->SetString(key, *hash);
  } else {
    (void)user_defaults_->RemoveObjectForKey(key);
  }
}

std::optional<std::string> TLVModelDownloader::pendingModelHash() {
  return user_defaults_->StringForKey(modelDownloadKeyStringWithName(kPendingHash));
}

void TLVModelDownloader::savePendingModelHash(const std::optional<std::string>& hash) {
  absl::MutexLock lock(&records_mu_);
  std::string key = modelDownloadKeyStringWithName(kPendingHash);
  if (hash.has_value() && !hash->empty()) {
    (void)user_defaults_->SetString(key, *hash);
  } else {
    (void)user_defaults_->RemoveObjectForKey(key);
  }
}

// Answers from the record alone and does not look for a file on disk.
bool TLVModelDownloader::isRemoteModelDownloaded() {
  std::optional<std::string> hash = downloadedModelHash();
  return hash.has_value() && !hash->empty();
}

std::string TLVModelDownloader::invalidDownloadedModelInfoWithHash(const std::string& hash) const {
  return absl::StrCat(context_name_, "|", remote_model_->identifier(), "|", hash);
}

// Files.

Url TLVModelDownloader::downloadedModelTempFileURL() const {
  // The name depends on the context and the model but not on the hash, for example
  // "zqml_model__c__m". A new version therefore reuses the path of the old one, and the old file
  // has to go first.
  return Url::FileUrl(absl::StrCat(platform::foundation::FileManager::Default().TemporaryDirectory(),
                                   "/", kTempFilePrefix, context_name_, "__",
                                   remote_model_->identifier()));
}

// Names the model in messages that may reach the user. Until a name is set it falls back to the
// temporary file's name, without the directory.
std::string TLVModelDownloader::modelDisplayName() {
  {
    absl::MutexLock lock(&mu_);
    if (model_display_name_.has_value()) return *model_display_name_;
  }
  return absl::StrCat(
      "model \"", std::filesystem::path(downloadedModelTempFileURL().path()).filename().string(),
      "\"");
}

void TLVModelDownloader::setModelDisplayName(std::string name) {
  absl::MutexLock lock(&mu_);
  model_display_name_ = std::move(name);
}

void TLVModelDownloader::removeDownloadFilesWithoutPendingRecords() {
  namespace fs = std::filesystem;
  const std::string prefix = absl::StrCat(
      "com.ostrand.sorbel.ml.cloud.", platform::foundation::Bundle::Main().identifier(), ".");
  const std::string suffix = absl::StrCat(".", kPendingHash);
  // A record's key joins the context name and the model identifier with a
  // dot, and either may hold dots: every split names a file that stays.
  std::set<std::string> named;
  // Gathers the file names that pending records still stand for. Other download files in the
  // temporary directory are removed further down.
  for (const auto& [key, value] : UserDefaults::Standard().DictionaryRepresentation()) {
    if (!absl::StartsWith(key, prefix) || !absl::EndsWith(key, suffix)) continue;
    const std::string middle = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
    // For the middle part "a.b.c" this keeps both "zqml_model__a__b.c" and "zqml_model__a.b__c".
    // One of them may name no real download, but keeping a name too many costs less than deleting
    // a file in use.
    for (size_t dot = middle.find('.'); dot != std::string::npos; dot = middle.find('.', dot + 1)) {
      named.insert(absl::StrCat(kTempFilePrefix, middle.substr(0, dot), "__", middle.substr(dot + 1)));
    }
  }
  const std::string directory = platform::foundation::FileManager::Default().TemporaryDirectory();
  // The error_code forms do not throw: a missing or unreadable directory ends the loop and leaves
  // what has been found so far.
  std::error_code ec;
  // Paths are collected first and removed after the listing, because it is unspecified whether a
  // directory iterator notices entries deleted while it runs.
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (absl::StartsWith(name, kTempFilePrefix) && named.count(name) == 0) {
      stale.push_back(it->path());
    }
  }
  for (const fs::path& path : stale) {
    TLVLog(TLVLogLevelInfo, 4021, "Removing the download file %s, which no download names.",
           path.string());
    removeItemIfExistsAtURL(Url::FileUrl(path.string()));
  }
}

// Creates the download directory when needed and returns its path even on failure. Failure shows
// only through `error`, so a caller that must write there has to pass one, as
// beginModelDownloadWithURL does.
std::string TLVModelDownloader::temporaryDirectory(ErrorPtr* error) const {
  std::string directory = platform::foundation::FileManager::Default().TemporaryDirectory();
  std::error_code ec;
  // An error here is ignored on purpose: if a parent is still missing, the mkdir below fails and
  // reports it.
  std::filesystem::create_directories(std::filesystem::path(directory).parent_path(), ec);
  // Only this user may list or enter the directory the downloads land in.
  int failure = 0;
  struct stat st;
  // mkdir is used because it sets the mode as it creates. EEXIST is no failure yet, as the checks
  // that follow decide whether what exists will do; lstat does not follow links, so a symbolic
  // link ends as ENOTDIR.
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    failure = errno;
  } else if (lstat(directory.c_str(), &st) != 0) {
    failure = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    failure = ENOTDIR;
  } else if (st.st_uid == geteuid() && (st.st_mode & 0777) != 0700) {
    // The mode given to mkdir has no effect on a directory that was already there, so one of this
    // user's with, say, 0755 is narrowed to 0700 here.
    chmod(directory.c_str(), 0700);
  }
  if (failure != 0) {
    TLVLog(TLVLogLevelWarning, 4005, "Failed to create the temporary directory %s, error: %s",
           directory, std::strerror(failure));
    if (error != nullptr) {
      // The description may reach the user: the directory's name, not its path.
      *error = tlv_mlErrorWithCode(
          kCodeInternal,
          absl::StrCat("Failed to create the temporary directory \"",
                       std::filesystem::path(directory).filename().string(),
                       "\" for the download: ", std::strerror(failure)));
    }
  }
  return directory;
}

// A failed removal is logged and goes no further, so callers cannot tell from this call that the
// file is still there.
void TLVModelDownloader::removeItemIfExistsAtURL(const Url& url) {
  ErrorPtr error;
  if (!TLVFileManager::removeItemIfExistsAtURL(url, &error)) {
    TLVLog(TLVLogLevelWarning, 4004, "Failed to remove item at URL: %s, error: %s",
           url.absolute_string(), DescriptionOf(error));
  }
}

bool TLVModelDownloader::isDiskSpaceAvailableToDownloadModelWithSize(int64_t size) {
  std::optional<uint64_t> free = TLVFileManager::freeSpaceSizeForDirectoryAtPath(temporaryDirectory());
  // Free space that cannot be determined does not stop a download; a write that runs out of room
  // is reported later by LocalFetchError.
  if (!free.has_value()) return true;
  // Clamped because the count is unsigned: a value above the int64 maximum would turn negative in
  // a plain cast.
  int64_t free_space = *free > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                           ? std::numeric_limits<int64_t>::max()
                           : static_cast<int64_t>(*free);
  if (isDiskSpaceSufficient(size, free_space)) return true;
  TLVLog(TLVLogLevelError, 4012, "The model can't be downloaded due to low disk space available.");
  return false;
}

// Both the hash and the application version must match the saved record. After an app update the
// same model is tried again, and a new hash is tried at once.
bool TLVModelDownloader::isModelInfoIncompatibleWithCurrentApp(const TLVRemoteModelInfo& modelInfo) {
  std::optional<std::string> hash =
      preferences_manager_->modelHashForIncompatibleModelInfo(modelInfo, *context_);
  if (!hash.has_value() || *hash != modelInfo.sha256Hash()) return false;
  std::string version = TLVModelDownloadUtilities::appVersion();
  if (preferences_manager_->appVersionForIncompatibleModelInfo(modelInfo, *context_) != version) {
    return false;
  }
  TLVLog(TLVLogLevelError, 4007,
         "The new model hash (%s) is incompatible with the current app version (%s).", *hash,
         version);
  return true;
}

// Queued record changes.

void TLVModelDownloader::addBlockToDownloaderSerialQueue(platform::dispatch::Work block) {
  operation_queue_.AddOperation(std::move(block));
}

void TLVModelDownloader::waitUntilAllOperationsAreFinished() {
  operation_queue_.WaitUntilAllOperationsAreFinished();
}

// Turns a finished download into an installed one by replacing the pending record with the
// downloaded one. It is queued, so the records may still be unchanged when this returns;
// waitUntilAllOperationsAreFinished waits for it.
void TLVModelDownloader::saveRemoteModelInfo(std::shared_ptr<TLVRemoteModelInfo> modelInfo) {
  addBlockToDownloaderSerialQueue([weak = weakSelf(), modelInfo = std::move(modelInfo)] {
    std::shared_ptr<TLVModelDownloader> self = weak.lock();
    if (self == nullptr) {
      TLVLog(TLVLogLevelError, 4017, "Failed to save remote model info because self is nil.");
      return;
    }
    if (modelInfo == nullptr || modelInfo->sha256Hash().empty()) {
      TLVLog(TLVLogLevelWarning, 4000, "Failed to save nil model SHA256 hash string to user defaults.");
      return;
    }
    // Written directly and not through savePendingModelHash and saveDownloadedModelHash, because
    // those take the same mutex and absl::Mutex is not reentrant. One hold covers both changes, so
    // no other writer comes between them.
    absl::MutexLock lock(&self->records_mu_);
    (void)self->user_defaults_->RemoveObjectForKey(self->modelDownloadKeyStringWithName(kPendingHash));
    (void)self->user_defaults_->SetString(self->modelDownloadKeyStringWithName(kDownloadedHash),
                                          modelInfo->sha256Hash());
  });
}

// Withdraws an installed model and remembers its hash, so downloadModelIfNeededWithConditions
// refuses that hash instead of fetching it again. A record with a different hash is not affected.
void TLVModelDownloader::invalidateDownloadedModelHash() {
  addBlockToDownloaderSerialQueue([weak = weakSelf()] {
    std::shared_ptr<TLVModelDownloader> self = weak.lock();
    if (self == nullptr) {
      TLVLog(TLVLogLevelError, 4018, "Failed to clear downloaded model hash because self is nil.");
      return;
    }
    absl::MutexLock lock(&self->records_mu_);
    std::string key = self->modelDownloadKeyStringWithName(kDownloadedHash);
    std::optional<std::string> hash = self->user_defaults_->StringForKey(key);
    if (!hash.has_value()) return;
    {
      InvalidModels& models = InvalidModelSet();
      // Taken while records_mu_ is held. Code that needs both mutexes must keep this order, or two
      // threads could block each other.
      absl::MutexLock set_lock(&models.mu);
      models.entries.insert(self->invalidDownloadedModelInfoWithHash(*hash));
    }
    (void)self->user_defaults_->RemoveObjectForKey(key);
  });
}

void TLVModelDownloader::removeDownloadedModelHash() {
  addBlockToDownloaderSerialQueue([weak = weakSelf()] {
    std::shared_ptr<TLVModelDownloader> self = weak.lock();
    if (self == nullptr) {
      TLVLog(TLVLogLevelError, 4020, "Failed to remove downloaded model hash because self is nil.");
      return;
    }
    // isFetching has to be asked before cancelPendingDownload, which drops the fetcher. A pending
    // record without a running fetch is cleared without telling the delegate, as nothing was
    // canceled.
    if (self->pendingModelHash().has_value()) {
      if (self->isFetching()) {
        self->notifyModelDownloadCompleted(std::nullopt, nullptr,
                                           tlv_canceledRequestMLError());
      }
      self->cancelPendingDownload();
    }
    self->saveDownloadedModelHash(std::nullopt);
  });
}

// Does nothing unless a fetch is running, and leaves the downloaded record alone, so an installed
// older version still counts as downloaded.
void TLVModelDownloader::cancelDownloadInFlight() {
  addBlockToDownloaderSerialQueue([weak = weakSelf()] {
    std::shared_ptr<TLVModelDownloader> self = weak.lock();
    if (self == nullptr || !self->isFetching()) return;
    TLVLog(TLVLogLevelInfo, 4022, "Canceling the download of %s.", self->Description());
    // Stopping comes first so that the fetcher no longer writes to the file removed next. The
    // delegate hears of the cancellation once the state is reset and can request again.
    self->cancelPendingDownload();
    removeItemIfExistsAtURL(self->downloadedModelTempFileURL());
    self->notifyModelDownloadCompleted(std::nullopt, nullptr,
                                       tlv_canceledRequestMLError());
  });
}

// Gives up the pending download and saves the hash with the preferences manager, so that later
// requests from this app version are refused before a fetch. With a null modelInfo the download is
// still given up, but no record is made.
void TLVModelDownloader::saveIncompatibleRemoteModelInfo(
    std::shared_ptr<TLVRemoteModelInfo> modelInfo, ErrorPtr validationError) {
  addBlockToDownloaderSerialQueue([weak = weakSelf(), modelInfo = std::move(modelInfo),
                                   validationError = std::move(validationError)] {
    std::shared_ptr<TLVModelDownloader> self = weak.lock();
    if (self == nullptr) {
      TLVLog(TLVLogLevelError, 4014,
             "Failed to save incompatible remote model info because self is nil.");
      return;
    }
    self->cancelPendingDownload();
    if (modelInfo != nullptr) {
      self->preferences_manager_->saveIncompatibleModelInfo(*modelInfo, *self->context_);
    }
    TLVLog(TLVLogLevelError, 4001, "Saving incompatible model info: %s, error: %s",
           modelInfo != nullptr ? modelInfo->Description() : kTLVNullDescription, DescriptionOf(validationError));
  });
}

// A request.

std::shared_ptr<Progress> TLVModelDownloader::downloadRemoteModelWithConditions(
    const std::shared_ptr<TLVModelDownloadConditions>& conditions) {
  download_logger_->logDownloadEventWithStatus(is_explicit_download_
                                                   ? DownloadEvent::EXPLICITLY_REQUESTED
                                                   : DownloadEvent::IMPLICITLY_REQUESTED,
                                               ul::NO_ERROR);
  // Later steps dereference the conditions without a check, so a null argument is replaced by the
  // defaults here.
  std::shared_ptr<TLVModelDownloadConditions> given =
      conditions != nullptr ? conditions : std::make_shared<TLVModelDownloadConditions>();
  addBlockToDownloaderSerialQueue([weak = weakSelf(), given] {
    std::shared_ptr<TLVModelDownloader> self = weak.lock();
    if (self == nullptr) {
      TLVLog(TLVLogLevelError, 4016, "Failed to schedule model download because self was nil: %s",
             DownloadError(kDownloadErrorSelfIsNil, kSelfIsNil)->Description());
      return;
    }
    // The completion captures the weak pointer and not `self`, so a slow retrieval does not keep
    // the downloader alive.
    self->model_info_retriever_->retrieveModelInfoForRemoteModel(
        self->remote_model_, self->dispatch_queue_,
        [weak, given](std::shared_ptr<TLVRemoteModelInfo> modelInfo, ErrorPtr error) {
          std::shared_ptr<TLVModelDownloader> self = weak.lock();
          if (self == nullptr) {
            TLVLog(TLVLogLevelError, 4002, "Failed to download model because self was nil: %s",
                   DownloadError(kDownloadErrorSelfIsNil, kSelfIsNil)->Description());
            return;
          }
          self->didRetrieveModelInfo(std::move(modelInfo), std::move(error), given);
        });
  });
  absl::MutexLock lock(&mu_);
  // A completed progress belongs to an earlier request and is replaced. One that is still running
  // is returned again, so overlapping requests share it.
  if (tlv_isCompleted(*progress_)) progress_ = NewProgress();
  return progress_;
}

void TLVModelDownloader::didRetrieveModelInfo(std::shared_ptr<TLVRemoteModelInfo> modelInfo,
                                              ErrorPtr error,
                                              std::shared_ptr<TLVModelDownloadConditions> conditions) {
  if (error != nullptr || modelInfo == nullptr) {
    // The retriever may report neither a model nor an error. An error is made up for that case so
    // the delegate does not take the result for success.
    if (error == nullptr) {
      error = tlv_internalMLErrorWithDescription("The model information could not be found.");
    }
    // Connection lost (-1005) can only come from a URL-loading error: the
    // retrievers' own errors carry canonical codes.
    ul::ErrorCode code = ul::MODEL_INFO_DOWNLOAD_UNSUCCESSFUL_HTTP_STATUS;
    std::optional<int> http = static_cast<int>(error->code());
    // -1005 and 408 are picked out first; -1005 would otherwise fall under the test for codes
    // below 300. Codes below 300 are no HTTP failure, so their number is not logged as one. A 404
    // passes all the tests and is logged as an unsuccessful status with 404.
    if (error->code() == -1005) {
      code = ul::NO_NETWORK_CONNECTION;
    } else if (error->code() == 408) {
      code = ul::TIME_OUT_FETCHING_MODEL_METADATA;
    } else if (error->code() < 300) {
      code = ul::UNKNOWN_ERROR;
      http.reset();
    }
    download_logger_->logDownloadEventWithStatus(DownloadEvent::MODEL_INFO_RETRIEVAL_FAILED,
                                                 code, http);
    notifyModelDownloadCompleted(std::nullopt, nullptr, std::move(error));
    return;
  }
  if (const auto& info = modelInfo->inferenceInfo(); info != nullptr && info->is_object()) {
    // A non-empty label list marks the model as a manifest model. The flag is set before the event
    // below is logged, because the logger copies the options at that moment.
    auto labels = info->find("labels");
    if (labels != info->end() && labels->is_array() && !labels->empty()) {
      remote_model_->loggingProtoOptions()->isManifestModel = true;
    }
  }
  download_logger_->logDownloadEventWithStatus(DownloadEvent::MODEL_INFO_RETRIEVAL_SUCCEEDED,
                                               ul::NO_ERROR);
  downloadModelIfNeededWithConditions(conditions, modelInfo);
}

void TLVModelDownloader::downloadModelIfNeededWithConditions(
    const std::shared_ptr<TLVModelDownloadConditions>& conditions,
    const std::shared_ptr<TLVRemoteModelInfo>& modelInfo) {
  // The checks below run from cheapest answer to full download, and a check that settles the
  // request returns. Whatever reaches the end starts a fetch. Their order matters: stale pending
  // state is cleared before the pending hash is trusted as a sign of a running fetch.
  const std::string& hash = modelInfo->sha256Hash();
  const Url temp_file = downloadedModelTempFileURL();
  const std::string temp_path = temp_file.path();
  std::optional<std::string> pending = pendingModelHash();

  // A record without a digest can never be verified, so nothing is fetched
  // for it.
  if (hash.empty()) {
    download_logger_->logDownloadEventWithStatus(DownloadEvent::FAILED,
                                                 ul::REMOTE_MODEL_INVALID);
    notifyModelDownloadCompleted(std::nullopt, modelInfo,
                                 tlv_invalidArgumentMLErrorWithDescription(kInvalid));
    return;
  }

  // The file of this hash is being installed: its outcome answers this
  // request too.
  {
    absl::MutexLock lock(&mu_);
    if (installing_hash_ == hash) {
      // Only the latest joined conditions are kept. They are used if the installation ends as
      // canceled, when the request is made again.
      joined_conditions_ = conditions;
      download_logger_->logDownloadEventWithStatus(DownloadEvent::DOWNLOADING, ul::NO_ERROR);
      return;
    }
  }

  // A download finished while nothing was waiting for it: hand it on once
  // its digest has matched. The fetcher writes into the temporary file while
  // it runs, so only a file with no fetch in flight is a finished one.
  if (pending.has_value() && !isFetching() && TLVFileManager::isFileReachableAtURL(temp_file)) {
    // Blocks the serial queue until the file has been hashed, so the records and the file are not
    // changed by another step meanwhile.
    Digest digest = digestOfFileAtPath(temp_path);
    if (digest.digest.has_value() && *digest.digest == hash) {
      if (delegate() != nullptr) {
        notifyModelDownloadCompleted(temp_path, modelInfo, nullptr);
      } else {
        // Without a delegate, notifyModelDownloadCompleted would return at once, so the progress
        // and the notification are finished here.
        markDownloadCompleteWithError(nullptr);
      }
      download_logger_->logDownloadEventWithStatus(DownloadEvent::DOWNLOADED,
                                                   ul::NO_ERROR);
      return;
    }
    TLVLog(TLVLogLevelWarning, 4010,
           "Discarding the downloaded model at URL %s: its SHA-256 (%s) is not %s.",
           temp_file.absolute_string(), TextOrNull(digest.digest), hash);
    // The mismatched file and its pending record go, and the request carries on through the
    // remaining checks, which may end in a new fetch.
    removeItemIfExistsAtURL(temp_file);
    cancelPendingDownload();
    pending.reset();
  }

  // A pending hash with neither a fetch nor a file is left over, for instance from a process that
  // ended during a download. If it stayed, the next check would take it for a running fetch and
  // the request would wait for nothing.
  if (pending.has_value() && !isFetching()) {
    cancelPendingDownload();
    pending.reset();
  }

  // The fetch already running for this hash will report its own outcome, so no second one is
  // started. A fetch for another hash is not answered here and is stopped before the new one
  // begins.
  if (pending.has_value() && *pending == hash) {
    download_logger_->logDownloadEventWithStatus(DownloadEvent::DOWNLOADING,
                                                 ul::NO_ERROR);
    return;
  }

  if (downloadedModelHash() == hash) {
    std::optional<std::string> path;
    // A verified file may still lie in the temporary directory, and its path is then handed over
    // for installing. Otherwise the delegate receives neither a path nor an error, which means the
    // model is already recorded as downloaded.
    if (!isFetching() && TLVFileManager::isFileReachableAtURL(temp_file)) {
      Digest digest = digestOfFileAtPath(temp_path);
      if (digest.digest.has_value() && *digest.digest == hash) {
        path = temp_path;
      } else {
        TLVLog(TLVLogLevelWarning, 4010,
               "Discarding the downloaded model at URL %s: its SHA-256 (%s) is not %s.",
               temp_file.absolute_string(), TextOrNull(digest.digest), hash);
        removeItemIfExistsAtURL(temp_file);
      }
    }
    notifyModelDownloadCompleted(path, modelInfo, nullptr);
    download_logger_->logDownloadEventWithStatus(DownloadEvent::LIVE,
                                                 ul::NO_ERROR);
    return;
  }

  if (isModelInfoIncompatibleWithCurrentApp(*modelInfo)) {
    download_logger_->logDownloadEventWithStatus(DownloadEvent::FAILED,
                                                 ul::REMOTE_MODEL_INVALID);
    notifyModelDownloadCompleted(std::nullopt, modelInfo,
                                 DownloadError(kDownloadErrorIncompatible, kIncompatible));
    return;
  }

  // The answer is copied out so that the set's mutex is released before the delegate is called.
  bool invalidated;
  {
    InvalidModels& models = InvalidModelSet();
    absl::MutexLock lock(&models.mu);
    invalidated = models.entries.count(invalidDownloadedModelInfoWithHash(hash)) > 0;
  }
  if (invalidated) {
    download_logger_->logDownloadEventWithStatus(DownloadEvent::FAILED,
                                                 ul::REMOTE_MODEL_INVALID);
    notifyModelDownloadCompleted(std::nullopt, modelInfo,
                                 tlv_invalidArgumentMLErrorWithDescription(kInvalid));
    return;
  }

  // An unannounced size counts as 0, which passes. didFinishFetch repeats the test with the size
  // of the actual file.
  if (!isDiskSpaceAvailableToDownloadModelWithSize(modelInfo->size().value_or(0))) {
    download_logger_->logDownloadEventWithStatus(DownloadEvent::FAILED,
                                                 ul::DOWNLOAD_FAILED);
    notifyModelDownloadCompleted(std::nullopt, modelInfo,
                                 tlv_mlErrorWithCode(kCodeResourceExhausted, kNotEnoughSpace));
    return;
  }

  // A fetch still running at this point is for another hash. It must stop first, because both
  // would write to the same temporary file.
  if (pendingModelHash().has_value() || isFetching()) cancelPendingDownload();
  beginModelDownloadWithURL(modelInfo->downloadURL(), modelInfo, conditions);
}

// Background sessions are known by an identifier, so the fallback URL gets one of its own and does
// not share the primary's. The identifier also holds the context and model, which keeps
// downloaders apart.
platform::http::Configuration TLVModelDownloader::sessionConfigurationWithConditions(
    const TLVModelDownloadConditions& conditions, bool isFallbackDownloadURL) const {
  platform::http::Configuration configuration =
      conditions.allowsBackgroundDownloading()
          ? platform::http::Configuration::Background(modelDownloadKeyStringWithName(
                isFallbackDownloadURL ? kSessionConfigFallback : kSessionConfig))
          : platform::http::Configuration::Default();
  configuration.allows_cellular_access = conditions.allowsCellularAccess();
  configuration.request_timeout = absl::Seconds(30);
  return configuration;
}

void TLVModelDownloader::beginModelDownloadWithURL(
    const Url& url, const std::shared_ptr<TLVRemoteModelInfo>& modelInfo,
    const std::shared_ptr<TLVModelDownloadConditions>& conditions) {
  // Decided by comparing URLs, so a record whose fallback equals its primary URL counts as already
  // on the fallback. That, and the same flag on the second attempt, keep a failure from being
  // retried without end.
  const bool is_fallback =
      modelInfo->fallbackDownloadURL().has_value() && url == *modelInfo->fallbackDownloadURL();
  std::shared_ptr<platform::http::Fetcher> fetcher = fetcher_service_->FetcherWithRequest(
      URLRequestWithURL(url, modelInfo->requestHeaders().value_or(TLVRemoteModelInfo::Headers{})));
  std::optional<absl::Duration> max_retry_interval;
  {
    absl::MutexLock lock(&mu_);
    current_download_fetcher_ = fetcher;
    max_retry_interval = max_retry_interval_;
  }
  fetcher->set_configuration(sessionConfigurationWithConditions(*conditions, is_fallback));
  fetcher->set_callback_queue(dispatch_queue_);

  // The fetcher never overwrites: a file left by an earlier process goes
  // first.
  const Url temp_file = downloadedModelTempFileURL();
  ErrorPtr directory_error;
  const std::string directory = temporaryDirectory(&directory_error);
  if (directory_error != nullptr) {
    {
      // The fetcher has not been started and the pending record has not been written, so dropping
      // the reference undoes all that was set up.
      absl::MutexLock lock(&mu_);
      current_download_fetcher_.reset();
    }
    download_logger_->logDownloadEventWithStatus(DownloadEvent::FAILED, ul::DOWNLOAD_FAILED);
    notifyModelDownloadCompleted(std::nullopt, modelInfo, std::move(directory_error));
    return;
  }
  removeItemIfExistsAtURL(temp_file);
  fetcher->set_destination(directory, std::filesystem::path(temp_file.path()).filename().string());
  // A host cannot make the download pass the size the record announces.
  if (modelInfo->size().has_value() && *modelInfo->size() > 0) {
    // An announced size of 1000000 allows 1010064 bytes; beyond that the fetch fails as too large.
    // Without an announced size no limit is set.
    fetcher->set_max_body_bytes(maxDownloadSizeForExpectedSize(*modelInfo->size()));
  }

  platform::http::RetryOptions retry;
  // Retries are off until a maximum interval has been set. An interval of zero or less turns them
  // on with the default of 60 seconds.
  retry.enabled = max_retry_interval.has_value();
  retry.max_interval = max_retry_interval.has_value() && *max_retry_interval > absl::ZeroDuration()
                           ? *max_retry_interval
                           : absl::Seconds(60);
  fetcher->set_retry_options(retry);
  fetcher->set_progress_callback(
      [weak = weakSelf()](int64_t, int64_t total_bytes_written, int64_t total_bytes_expected) {
        std::shared_ptr<TLVModelDownloader> self = weak.lock();
        if (self == nullptr) return;
        // Looked up for each callback, because setProgress may have replaced the object since the
        // fetch began.
        std::shared_ptr<Progress> progress = self->progress();
        progress->set_total_unit_count(total_bytes_expected);
        progress->set_completed_unit_count(total_bytes_written);
      });

  // Written before the fetch starts, because later requests compare this hash to tell a fetch for
  // the same model version from one for another.
  savePendingModelHash(modelInfo->sha256Hash());
  download_logger_->logDownloadEventWithStatus(DownloadEvent::SCHEDULED,
                                               ul::NO_ERROR);
  // The callback shares ownership of the record and the conditions, since it needs them to check
  // the file and to start the fallback.
  fetcher->Start([weak = weakSelf(), is_fallback, modelInfo,
                  conditions](platform::http::FetchResult result) {
    std::shared_ptr<TLVModelDownloader> self = weak.lock();
    if (self == nullptr) {
      TLVLog(TLVLogLevelError, 4019, "Failed to download model because self is nil.");
      return;
    }
    self->didFinishFetch(std::move(result), is_fallback, modelInfo, conditions);
  });
}

void TLVModelDownloader::didFinishFetch(platform::http::FetchResult result, bool isFallback,
                                        const std::shared_ptr<TLVRemoteModelInfo>& modelInfo,
                                        const std::shared_ptr<TLVModelDownloadConditions>& conditions) {
  if (!result.status.ok()) {
    // Clears the pending record and the fetcher before anything else, so that a fallback download
    // or a new request from the delegate starts without traces of the failed one.
    cancelPendingDownload();
    TLVLog(TLVLogLevelError, 4011, "Failed to download model with error: %s",
           result.status.ToString());
    if (result.body_too_large || result.destination_errno != 0) {
      // Neither is the server's failure to serve: no fallback, and the
      // error says what happened.
      download_logger_->logDownloadEventWithStatus(DownloadEvent::FAILED, ul::DOWNLOAD_FAILED);
      notifyModelDownloadCompleted(
          std::nullopt, modelInfo,
          LocalFetchError(result, *modelInfo, modelDisplayName()));
      return;
    }
    std::optional<int> http = platform::http::HttpStatusFromError(result.status);
    download_logger_->logDownloadEventWithStatus(DownloadEvent::FAILED,
                                                 ul::DOWNLOAD_FAILED, http);
    // The fallback is tried only after the server answered with an HTTP failure, such as 404; a
    // lost connection is reported instead. Returning without a notification leaves the one answer
    // to the second attempt.
    if (!isFallback && modelInfo->fallbackDownloadURL().has_value() && http.has_value()) {
      TLVLog(TLVLogLevelInfo, 4013, "Retrying download with fallback URL.");
      beginModelDownloadWithURL(*modelInfo->fallbackDownloadURL(), modelInfo, conditions);
      return;
    }
    notifyModelDownloadCompleted(std::nullopt, modelInfo,
                                 http.has_value()
                                     ? tlv_mlErrorWithHttpStatusCode(*http, kFailedToDownload)
                                     : tlv_mlErrorWithCode(kCodeUnknown, kFailedToDownload));
    return;
  }
  if (result.file_path.empty()) {
    cancelPendingDownload();
    download_logger_->logDownloadEventWithStatus(DownloadEvent::FAILED,
                                                 ul::DOWNLOAD_FAILED);
    notifyModelDownloadCompleted(std::nullopt, modelInfo,
                                 tlv_mlErrorWithCode(kCodeUnknown, kFailedToDownload));
    return;
  }
  const Url file = Url::FileUrl(result.file_path);
  int64_t size = TLVFileManager::fileSizeAtURL(file);
  if (size < 0) {
    TLVLog(TLVLogLevelWarning, 4015, "Failed to get the file size for model at URL: %s",
           file.absolute_string());
    // A negative size counts as unknown and passes the space check, so the file goes on to be
    // hashed.
    size = -1;
  }
  // The file is on disk by now, yet five times its size must still be free: a file of 20 MB needs
  // another 100 MB. This also covers records that announced no size.
  if (!isDiskSpaceAvailableToDownloadModelWithSize(size)) {
    cancelPendingDownload();
    removeItemIfExistsAtURL(file);
    download_logger_->logDownloadEventWithStatus(DownloadEvent::FAILED,
                                                 ul::DOWNLOAD_FAILED);
    notifyModelDownloadCompleted(std::nullopt, modelInfo,
                                 tlv_mlErrorWithCode(kCodeResourceExhausted, kNotEnoughSpace));
    return;
  }
  validateModelAtPath(result.file_path, modelInfo);
}

// Runs the asynchronous hasher and blocks until it answers; that wait is what lets the callback
// write to locals by reference.
TLVModelDownloader::Digest TLVModelDownloader::digestOfFileAtPath(const std::string& path) {
  absl::Notification done;
  Digest result;
  // The answer comes on a queue of its own. The caller occupies the main serial queue while it
  // waits, so a callback sent there could not run and the wait would not end.
  hasher_->runWithFilePath(path, hash_callback_queue_,
                           [&result, &done](std::optional<std::string> digest, ErrorPtr error) {
                             result.digest = std::move(digest);
                             result.error = std::move(error);
                             done.Notify();
                           });
  done.WaitForNotification();
  // Makes sure that a null error comes with a digest, which validateModelAtPath relies on when it
  // dereferences the digest.
  if (result.error == nullptr && !result.digest.has_value()) {
    result.error = tlv_mlErrorWithCode(kCodeUnknown, "Failed to read the model for hash");
  }
  return result;
}

void TLVModelDownloader::validateModelAtPath(const std::string& path,
                                             const std::shared_ptr<TLVRemoteModelInfo>& modelInfo) {
  Digest digest = digestOfFileAtPath(path);
  if (digest.error != nullptr) {
    cancelPendingDownload();
    removeItemIfExistsAtURL(Url::FileUrl(path));
    // SUCCEEDED describes the transfer, which did finish; the error code next to it tells that the
    // content was rejected. The mismatch case below logs in the same way.
    download_logger_->logDownloadEventWithStatus(DownloadEvent::SUCCEEDED,
                                                 ul::REMOTE_MODEL_INVALID);
    notifyModelDownloadCompleted(std::nullopt, modelInfo, digest.error);
    return;
  }
  // An exact string comparison, so the record's hash must be in lower case like the hasher's
  // output. On a match the pending record stays until the installed model is recorded through
  // saveRemoteModelInfo.
  if (*digest.digest == modelInfo->sha256Hash()) {
    download_logger_->logDownloadEventWithStatus(DownloadEvent::SUCCEEDED,
                                                 ul::NO_ERROR);
    notifyModelDownloadCompleted(path, modelInfo, nullptr);
    return;
  }
  // The file goes along with its record, so the next request does not hash the same bad bytes
  // again.
  cancelPendingDownload();
  removeItemIfExistsAtURL(Url::FileUrl(path));
  download_logger_->logDownloadEventWithStatus(DownloadEvent::SUCCEEDED,
                                               ul::MODEL_HASH_MISMATCH);
  notifyModelDownloadCompleted(std::nullopt, modelInfo,
                               DownloadError(kDownloadErrorHashMismatch, kHashMismatch));
}

// Completion.

void TLVModelDownloader::notifyModelDownloadCompleted(
    const std::optional<std::string>& modelPath,
    const std::shared_ptr<TLVRemoteModelInfo>& modelInfo, ErrorPtr error) {
  std::shared_ptr<TLVModelDownloading> delegate = this->delegate();
  // With nobody to install it, a verified file stays in place with its pending record, and a later
  // request finds and hands over both.
  if (delegate == nullptr) return;
  // True only when a file is handed over without an error. Failures and the answer that a model is
  // already present install nothing, so no request can join them.
  const bool installing = modelPath.has_value() && error == nullptr && modelInfo != nullptr;
  if (installing) {
    // Set before the delegate is called, since it may answer at once, and the mutex is released by
    // then because the answer takes it again.
    absl::MutexLock lock(&mu_);
    installing_hash_ = modelInfo->sha256Hash();
  }
  delegate->modelDownloaderDidCompleteDownload(
      self(), modelPath, modelInfo, std::move(error),
      [weak = weakSelf(), installing](ErrorPtr outcome) {
        std::shared_ptr<TLVModelDownloader> self = weak.lock();
        if (self == nullptr) {
          TLVLog(TLVLogLevelError, 4009,
                 "Failed to download model because downloader was deallocated: %s",
                 DownloadError(kDownloadErrorSelfIsNil, kSelfIsNil)->Description());
          return;
        }
        std::shared_ptr<TLVModelDownloadConditions> joined;
        if (installing) {
          absl::MutexLock lock(&self->mu_);
          // Cleared before the completion is announced, so a request made in response starts
          // afresh and does not join an installation that is over.
          self->installing_hash_.reset();
          joined = std::move(self->joined_conditions_);
          self->joined_conditions_.reset();
        }
        // Worked out before the outcome is moved into the next call, which leaves it null.
        const bool canceled = outcome != nullptr && tlv_isCanceledRequestMLError(*outcome);
        self->markDownloadCompleteWithError(std::move(outcome));
        // A canceled installation gives the joined request no result, so that request is made
        // again with its own conditions. With another outcome, success or failure, the
        // notification has answered it already.
        if (joined != nullptr && canceled) self->downloadRemoteModelWithConditions(joined);
      });
}

// The progress is completed on failure as well, so that the next request gets a new one. That
// happens before the notification, and observers therefore see it finished.
void TLVModelDownloader::markDownloadCompleteWithError(ErrorPtr error) {
  tlv_complete(*progress());
  postDownloadNotificationForRemoteModelWithError(std::move(error));
}

void TLVModelDownloader::postDownloadNotificationForRemoteModelWithError(ErrorPtr error) {
  Dictionary user_info{{TLVModelDownloadUserInfoKeyRemoteModel, remote_model_}};
  const char* name = TLVModelDownloadDidSucceedNotification;
  if (error != nullptr) {
    user_info[TLVModelDownloadUserInfoKeyError] = std::move(error);
    name = TLVModelDownloadDidFailNotification;
  }
  platform::foundation::NotificationCenter::Default().Post(name, self(), std::move(user_info));
}

// Forgets the pending hash and stops the fetch. It neither tells the delegate nor removes the
// temporary file; callers do so where they need it.
void TLVModelDownloader::cancelPendingDownload() {
  savePendingModelHash(std::nullopt);
  std::shared_ptr<platform::http::Fetcher> fetcher;
  {
    absl::MutexLock lock(&mu_);
    // Moved out under the lock and stopped after it, so that mu_ is not held while the fetcher
    // shuts down.
    fetcher = std::move(current_download_fetcher_);
    current_download_fetcher_.reset();
  }
  if (fetcher != nullptr) fetcher->Stop();
}

// The fetcher stays referenced after a successful fetch, so a non-null pointer alone does not mean
// that one is running.
bool TLVModelDownloader::isFetching() {
  absl::MutexLock lock(&mu_);
  return current_download_fetcher_ != nullptr && current_download_fetcher_->IsFetching();
}

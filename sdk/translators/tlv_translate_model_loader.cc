/*
 * Takes each language's package from a request to an installed directory, with one shared loader
 * per language and context. A load waits out a backoff, looks up the model info and starts a
 * download, whose archive is unpacked beside the target, checked, and moved into place on a serial
 * queue that all loaders share. A deletion raises a counter, and a load carrying an older count
 * ends as canceled. Installs and deletions take turns under one mutex, slow removals run on a
 * second queue, and each outcome is posted as a notification with its count. Legacy packages are
 * merged in at start-up.
 */
#include "sdk/translators/tlv_translate_model_loader.h"

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/mutex.h"
#include "platform/foundation/notification_center.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_exponential_backoff.h"
#include "sdk/files/tlv_file_manager.h"
#include "sdk/core/tlv_log.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_remote_model_info.h"
#include "sdk/core/tlv_safe_dispatch.h"
#include "sdk/core/tlv_translate_remote_model.h"
#include "sdk/files/tlv_unzipper.h"
#include "sdk/core/tlv_utilities.h"
#include "sdk/downloads/tlv_translate_model_info_retriever.h"

using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::Url;

namespace {

namespace fs = std::filesystem;

absl::Mutex registry_mu(absl::kConstInit);

std::map<std::string, std::shared_ptr<TLVTranslateModelLoader>>& Registry()
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(registry_mu) {
  // Allocated once and never destroyed, so that a thread still running while the process exits
  // cannot reach a destroyed map.
  static auto* registry = new std::map<std::string, std::shared_ptr<TLVTranslateModelLoader>>();
  return *registry;
}

// Shared by all languages, and held both while a new package replaces the old one and while a
// deleted one is moved aside. Whoever holds it sees no package directory change hands. Unpacking
// an archive and removing the contents of a deleted package happen outside it, so the lock is not
// held for that slow work.
ABSL_CONST_INIT absl::Mutex installed_packages_mu(absl::kConstInit);

// A value every loader shares and that programs and tests may replace, read
// and written under a lock of its own.
template <typename T>
class SharedValue {
 public:
  explicit SharedValue(T initial = T()) : value_(std::move(initial)) {}
  // Returns a copy, so the caller runs the callable without the lock. A Set() made meanwhile, even
  // from inside that callable, neither deadlocks nor destroys the function that is running.
  T Get() {
    absl::MutexLock lock(&mu_);
    return value_;
  }
  void Set(T value) {
    absl::MutexLock lock(&mu_);
    value_ = std::move(value);
  }

 private:
  absl::Mutex mu_;
  T value_ ABSL_GUARDED_BY(mu_);
};

// Holds an empty function until one is set; didCompleteDownload then installs without a check.
SharedValue<TLVTranslateModelLoader::PackageCheck>& SharedPackageCheck() {
  static auto* check = new SharedValue<TLVTranslateModelLoader::PackageCheck>;
  return *check;
}

// The hook is called at named steps. For the steps of a deletion or a sweep, a true result stops
// the work there, as if the process had ended; at "check" and "answer" the result is ignored.
SharedValue<TLVTranslateModelLoader::StepHook>& SharedStepHook() {
  static auto* hook = new SharedValue<TLVTranslateModelLoader::StepHook>;
  return *hook;
}

SharedValue<TLVTranslateModelLoader::BackoffFactory>& SharedBackoffFactory() {
  static auto* factory = new SharedValue<TLVTranslateModelLoader::BackoffFactory>;
  return *factory;
}

// The factory is read when a loader is built, so replacing it later affects only loaders made
// afterwards. It supplies the download backoff alone; the update backoff is always the standard
// one.
std::shared_ptr<TLVExponentialBackoff> MakeBackoff(const TLVTranslateLanguage& language) {
  const TLVTranslateModelLoader::BackoffFactory factory = SharedBackoffFactory().Get();
  return factory ? factory(language) : std::make_shared<TLVExponentialBackoff>();
}

std::string Describe(const ErrorPtr& error) {
  return error != nullptr ? error->Description() : kTLVNullDescription;
}

// Migrations queued and not yet run.
ABSL_CONST_INIT absl::Mutex migrations_mu(absl::kConstInit);
int pending_migrations ABSL_GUARDED_BY(migrations_mu) = 0;

// Moves legacy packages when a context's container is built; the component
// yields no instance.
const bool kRegistered = TLVComponentContainer::registerAsComponentRegistrant([] {
  return std::vector<TLVComponent>{{&TLVTranslateModelLoaderEarlyStartup::kProtocol,
                                    TLVInstantiationTiming::kAlwaysEager,
                                    [](TLVComponentContainer& container, bool*) {
                                      // Only queues the migration and returns, so building a
                                      // container does not wait for files to move.
                                      TLVTranslateModelLoader::migrateLegacyDataForContext(
                                          container.context());
                                      return platform::foundation::ObjectPtr();
                                    }}};
});

}  // namespace

// Returns null for a null model or context and for a model without a language. The logger counts
// only for the first request of a key: later callers get the existing loader with the logger it
// was built with.
std::shared_ptr<TLVTranslateModelLoader>
TLVTranslateModelLoader::translateModelLoaderForTranslateModel(
    const std::shared_ptr<TLVTranslateRemoteModel>& model,
    const std::shared_ptr<TLVContext>& context, std::shared_ptr<TLVAnalyticsLogging> logger) {
  if (model == nullptr || context == nullptr || !model->language().has_value()) return nullptr;
  const TLVTranslateLanguage& language = *model->language();
  // English has no package of its own to load; isLanguageModelAvailableForLanguage reports it as
  // present without looking at the disk.
  if (language == TLVTranslateLanguageEnglish) return nullptr;
  const std::string key = keyForLanguage(language, context);
  // Held across the lookup, the construction and setUp(), so that two callers asking for one key
  // at the same time get the same loader, and neither sees one that is not set up.
  absl::MutexLock lock(&registry_mu);
  std::shared_ptr<TLVTranslateModelLoader>& loader = Registry()[key];
  if (loader == nullptr) {
    loader = std::make_shared<TLVTranslateModelLoader>(language, context, std::move(logger));
    loader->setUp();
  }
  return loader;
}

// Loaders that callers still hold live on, but the next request for their key builds a new one.
// Blocks that a loader has queued hold it weakly and do nothing once it is gone, except that a
// queued deletion still answers its completion with an error.
void TLVTranslateModelLoader::clearTranslateModelLoaderInstances() {
  absl::MutexLock lock(&registry_mu);
  Registry().clear();
}

// Answers from the disk and creates no loader. An existing loader is consulted only for a pending
// deletion, during which the directory may still be in place but no longer counts. English is
// available even with a null context; other languages are not.
bool TLVTranslateModelLoader::isLanguageModelAvailableForLanguage(
    absl::string_view language, const std::shared_ptr<TLVContext>& context) {
  if (language == TLVTranslateLanguageEnglish) return true;
  if (context == nullptr) return false;
  {
    absl::MutexLock lock(&registry_mu);
    auto it = Registry().find(keyForLanguage(language, context));
    if (it != Registry().end() && it->second->isDeletionPending()) return false;
  }
  return TLVFileManager::isFileReachableAtURL(modelDictionaryURLForLanguage(language, context));
}

// The context name is part of the key, so one language used under two context names gets two
// loaders and, through modelDirectoryNameForLanguage, two package directories.
std::string TLVTranslateModelLoader::keyForLanguage(absl::string_view language,
                                                    const std::shared_ptr<TLVContext>& context) {
  return absl::StrCat(TLVTranslateInternalLanguageCodeForLanguage(language), "|", context->name());
}

Url TLVTranslateModelLoader::translateRootDirectoryURL() {
  return Url::FileUrl(absl::StrCat(TLVFileManager::applicationSupportDirectoryURL().path(), "/",
                                   TLVTranslateRootDirectoryName));
}

Url TLVTranslateModelLoader::translateLegacyRootDirectoryURL() {
  return Url::FileUrl(absl::StrCat(TLVFileManager::applicationSupportDirectoryURL().path(), "/",
                                   TLVTranslateLegacyRootDirectoryName));
}

// A model name of de_en and a context named app give de_en_app. The migration splits legacy
// directory names at the underscores, so it relies on the two language codes coming first.
std::string TLVTranslateModelLoader::modelDirectoryNameForLanguage(
    absl::string_view language, const std::shared_ptr<TLVContext>& context) {
  return absl::StrCat(TLVTranslateRemoteModel::translateModelNameForLanguage(language), "_",
                      context->name());
}

Url TLVTranslateModelLoader::modelDirectoryURLForLanguage(
    absl::string_view language, const std::shared_ptr<TLVContext>& context) {
  return Url::FileUrl(absl::StrCat(translateRootDirectoryURL().path(), "/",
                                   modelDirectoryNameForLanguage(language, context)));
}

// The pair de_en and a format of 25 give dict.de_en_25. The format is part of the name, so a
// package of another format does not count as installed.
std::string TLVTranslateModelLoader::dictionaryDirectoryNameForPair(absl::string_view pair) {
  return absl::StrCat("dict.", pair, "_", TLVTranslateDictionaryFormat);
}

// This inner directory, not the pair directory around it, is what the installed checks look for.
// An empty pair directory therefore does not pass for a package.
Url TLVTranslateModelLoader::modelDictionaryURLForLanguage(
    absl::string_view language, const std::shared_ptr<TLVContext>& context) {
  return Url::FileUrl(absl::StrCat(
      modelDirectoryURLForLanguage(language, context).path(), "/",
      dictionaryDirectoryNameForPair(TLVTranslateRemoteModel::translateModelNameForLanguage(language))));
}

// The suffix keeps the name of the archive model apart from the name of the language's own remote
// model.
std::string TLVTranslateModelLoader::zipFileModelNameForLanguage(absl::string_view language) {
  return absl::StrCat(TLVTranslateRemoteModel::remoteModelNameForLanguage(
                          TLVTranslateLanguage(language)),
                      ":_zip");
}

std::shared_ptr<TLVRemoteModel> TLVTranslateModelLoader::zipFileModelForLanguage(
    absl::string_view language) {
  const std::string name = zipFileModelNameForLanguage(language);
  auto model = std::make_shared<TLVRemoteModel>(name, &TLVTranslateZipFileModel::kProtocol);
  model->setIdentifier(name);
  return model;
}

// A code has meaning only within its domain, so the domain is compared first. Code 8 of
// TLVErrorDomain becomes the insufficient space status, while 8 from the download domain ends as
// an unknown error.
TLVTranslatorLogger::Status TLVTranslateModelLoader::logStatusCodeForError(const Error& error) {
  using Log = platform::usage_log::OnDeviceTranslationLogEvent;
  if (error.domain() == TLVErrorDomain) {
    switch (error.code()) {
      case 8: return Log::DOWNLOAD_MANAGER_INSUFFICIENT_SPACE;
      case 1: return Log::DOWNLOAD_MANAGER_HTTP_CANCELLED;
      default: return Log::DOWNLOAD_MANAGER_UNKNOWN_ERROR;
    }
  }
  if (error.domain() == TLVDownloadErrorDomain && error.code() == 0) {
    return Log::DRIVER_OBJECT_DEALLOCATED;
  }
  return Log::DOWNLOAD_MANAGER_UNKNOWN_ERROR;
}

// One serial queue for all loaders: load starts, installs, the first half of deletions and
// migrations run one at a time, in the order they were queued. A slow block here holds up every
// language, which is why the contents of deleted packages are removed on packageRemovalQueue()
// instead.
std::shared_ptr<platform::dispatch::Queue> TLVTranslateModelLoader::modelLoaderDispatchQueue() {
  static auto* queue =
      new std::shared_ptr<platform::dispatch::Queue>(platform::dispatch::NewSerialQueue(kQueueLabel));
  return *queue;
}

absl::Mutex& TLVTranslateModelLoader::installedPackagesMutex() { return installed_packages_mu; }

void TLVTranslateModelLoader::setPackageCheck(PackageCheck check) {
  SharedPackageCheck().Set(std::move(check));
}

TLVTranslateModelLoader::PackageCheck TLVTranslateModelLoader::packageCheck() {
  return SharedPackageCheck().Get();
}

void TLVTranslateModelLoader::setExponentialBackoffFactory(BackoffFactory factory) {
  SharedBackoffFactory().Set(std::move(factory));
}

// Members are initialized in the order the class declares them, so language_ must stay declared
// before the members whose initializers read it, and model_info_retriever_ before downloader_. The
// parameter itself is moved from and must not be used for the URLs. The download backoff spaces
// loads after host failures; the update backoff spaces retries while an older package stays in
// use.
TLVTranslateModelLoader::TLVTranslateModelLoader(
    TLVTranslateLanguage language, const std::shared_ptr<TLVContext>& context,
    std::shared_ptr<TLVAnalyticsLogging> logger,
    std::shared_ptr<TLVModelInfoRetrieverInterop> modelInfoRetriever)
    : language_(std::move(language)),
      model_dictionary_url_(modelDictionaryURLForLanguage(language_, context)),
      model_directory_url_(modelDirectoryURLForLanguage(language_, context)),
      context_(context),
      logger_(std::make_shared<TLVTranslatorLogger>(logger)),
      model_info_retriever_(
          modelInfoRetriever != nullptr
              ? std::move(modelInfoRetriever)
              : std::make_shared<TLVTranslateModelInfoRetriever>(
                    TLVTranslateRemoteModel::translateModelNameForLanguage(language_),
                    zipFileModelNameForLanguage(language_), logger)),
      downloader_(TLVModelDownloader::downloaderForRemoteModel(
          zipFileModelForLanguage(language_), context, model_info_retriever_)),
      download_backoff_(MakeBackoff(language_)),
      update_backoff_(std::make_shared<TLVExponentialBackoff>()) {}

// Must run once a shared_ptr owns the loader, since shared_from_this() does not work inside the
// constructor. That is why this is a separate step after make_shared.
void TLVTranslateModelLoader::setUp() {
  downloader_->setDelegate(std::static_pointer_cast<TLVTranslateModelLoader>(shared_from_this()));
  // Error texts name the language, never the download's temporary file.
  downloader_->setModelDisplayName(absl::StrCat("\"", language_, "\" package"));
  modelLoaderDispatchQueue()->Async(&TLVTranslateModelLoader::sweepTranslateRoot);
}

// Clears scratch directories that earlier processes left in the package root. Taking them out of
// the way happens here, while deleting their contents is passed to the removal queue. A missing
// root or nothing stale ends it early, and a failed removal is only logged.
void TLVTranslateModelLoader::sweepTranslateRoot() {
  const std::string root = translateRootDirectoryURL().path();
  if (!TLVFileManager::isFileReachableAtURL(Url::FileUrl(root))) return;
  std::unique_ptr<TLVScratchDirectory> stale = TLVFileManager::takeStaleScratchDirectoriesIn(root);
  if (stale == nullptr) return;
  // Copied before the holder is moved into the call below, so that the callback can still name the
  // directory.
  const std::string path = stale->path();
  removeOnRemovalQueue(std::move(stale), "sweep", [path](const absl::Status& removed) {
    if (!removed.ok()) {
      TLVLog(TLVLogLevelWarning, 22016, "Failed to remove the stale directories at %s: %s", path,
             removed.message());
    }
  });
}

// Takes ownership of the holder and deletes its contents on the removal queue, then calls done
// with the result. If the hook stops the step, the directory is kept on disk and done is not
// called.
void TLVTranslateModelLoader::removeOnRemovalQueue(
    std::unique_ptr<TLVScratchDirectory> holder, const char* step,
    absl::AnyInvocable<void(const absl::Status& removed)> done) {
  auto removal = std::make_shared<std::unique_ptr<TLVScratchDirectory>>(std::move(holder));
  // The hook is read here, when the removal is queued, so one set later does not affect this
  // removal.
  packageRemovalQueue()->Async([removal, step, hook = stepHook(), done = std::move(done)]() mutable {
    TLVScratchDirectory& held = **removal;
    if (hook && hook(step, held.path())) {
      held.keep();
      return;
    }
    const absl::Status removed = held.remove();
    // Destroys the holder before done runs, so whoever is answered finds the removal complete. The
    // reference held is dangling from here on.
    removal->reset();
    done(removed);
  });
}

// Queued blocks capture this instead of a shared pointer, so waiting work does not keep alive a
// loader that everyone else has dropped.
std::weak_ptr<TLVTranslateModelLoader> TLVTranslateModelLoader::weakSelf() {
  return std::static_pointer_cast<TLVTranslateModelLoader>(shared_from_this());
}

// Uses the deletion count of this moment, so the load ranks after every deletion asked for so far
// and is canceled only by a later one.
void TLVTranslateModelLoader::loadWithConditions(
    std::shared_ptr<TLVModelDownloadConditions> conditions) {
  loadWithConditions(std::move(conditions), deletionCount());
}

// The count is the one in force when the caller made its request, which may be earlier than this
// call. If a deletion came in between, the load still goes through the queue and is answered there
// as canceled.
void TLVTranslateModelLoader::loadWithConditions(
    std::shared_ptr<TLVModelDownloadConditions> conditions, uint64_t requestedAtDeletionCount) {
  // An update that failed a short while ago is not tried again: the request gets the stored error.
  // It is posted from the loader queue, so the answer does not arrive inside this call. It goes
  // through postLoadingComplete directly, because noting the same failure twice would lengthen the
  // wait without a new attempt.
  if (ErrorPtr failure = recentUpdateFailure()) {
    modelLoaderDispatchQueue()->Async([weak = weakSelf(), failure, requestedAtDeletionCount] {
      auto self = weak.lock();
      if (self == nullptr) return;
      Completion none;
      if (self->cancelledByDeletion(requestedAtDeletionCount, none)) return;
      self->postLoadingComplete(failure, nullptr, requestedAtDeletionCount);
    });
    return;
  }
  // From the request on, not only once the download begins: a translation
  // placed right after an update was asked for does not wait for it either.
  if (isModelDownloaded()) {
    absl::MutexLock lock(&mu_);
    update_under_way_ = true;
  }
  const TLVExponentialBackoff::Delay delay = download_backoff_->nextDelay();
  auto waiting = std::make_shared<WaitingLoad>();
  waiting->conditions = std::move(conditions);
  waiting->requestedAt = requestedAtDeletionCount;
  waiting->round = delay.round;
  {
    absl::MutexLock lock(&mu_);
    // Added before the block is scheduled: with no delay the block may run at once, and
    // startWaitingLoad would then look for an entry not yet there, which would stay in the list
    // afterwards.
    waiting_loads_.push_back(waiting);
  }
  download_backoff_->dispatchBlock(
      [weak = weakSelf(), waiting] {
        if (auto self = weak.lock()) self->startWaitingLoad(waiting);
      },
      modelLoaderDispatchQueue(), delay.seconds);
}

void TLVTranslateModelLoader::startWaitingLoad(const std::shared_ptr<WaitingLoad>& waiting) {
  // A waiting load can be started by its backoff timer or by startLoadsAskedForAfter. The exchange
  // lets the first of them through and turns the other away, so the load runs once and its
  // conditions are moved from once.
  if (waiting->started.exchange(true)) return;
  {
    absl::MutexLock lock(&mu_);
    std::erase(waiting_loads_, waiting);
  }
  runLoad(std::move(waiting->conditions), waiting->requestedAt, waiting->round);
}

// Starts early the loads that a cancellation does not concern. When a load with count 3 is
// canceled, waiting loads with count 4 start now, while those with count 3 keep waiting and end as
// canceled when their turn comes. The entries are copied under the lock and queued after it is
// released; each leaves the list only when it starts.
void TLVTranslateModelLoader::startLoadsAskedForAfter(uint64_t canceledAtDeletionCount) {
  std::vector<std::shared_ptr<WaitingLoad>> woken;
  {
    absl::MutexLock lock(&mu_);
    for (const auto& waiting : waiting_loads_) {
      if (waiting->requestedAt > canceledAtDeletionCount) woken.push_back(waiting);
    }
  }
  for (auto& waiting : woken) {
    modelLoaderDispatchQueue()->Async([weak = weakSelf(), waiting] {
      if (auto self = weak.lock()) self->startWaitingLoad(waiting);
    });
  }
}

// A true result means that the load has been answered here, its completion included, and the
// caller must return without reporting anything more. On false the completion is untouched and
// still the caller's to use.
bool TLVTranslateModelLoader::cancelledByDeletion(uint64_t requestedAt, Completion& completion) {
  if (requestedAt == deletionCount()) return false;
  TLVLog(TLVLogLevelInfo, 22012, "Loading of %s canceled by a deletion.", language_);
  endCanceled(requestedAt, std::move(completion));
  return true;
}

// Runs on the loader queue after the wait. It takes the cheapest way that settles the load:
// cancellation, model info kept from an earlier load, a hash comparison for an installed package,
// and only then a retrieval.
void TLVTranslateModelLoader::runLoad(std::shared_ptr<TLVModelDownloadConditions> conditions,
                                      uint64_t requestedAt, uint64_t round) {
  Completion none;
  if (cancelledByDeletion(requestedAt, none)) return;
  std::shared_ptr<TLVRemoteModelInfo> cached;
  {
    absl::MutexLock lock(&mu_);
    cached = remote_model_info_;
  }
  if (cached != nullptr) {
    continueLoad(std::move(cached), std::move(conditions), requestedAt, round);
    return;
  }
  // A current package needs no host: the table's hash is compared before
  // the retrieval asks for the host settings. Without an installed package
  // the table is left to the retrieval, which records what it lacks.
  if (isModelDownloaded()) {
    const std::optional<std::string> hash = profileHash();
    // A missing record compares unequal to any hash, so a package without a record goes on to the
    // retrieval.
    if (hash.has_value() && downloader_->downloadedModelHash() == *hash) {
      markModelLoadingCompleteWithError(nullptr, nullptr, requestedAt);
      return;
    }
  }
  model_info_retriever_->retrieveModelInfoForRemoteModel(
      downloader_->remoteModel(), modelLoaderDispatchQueue(),
      [weak = weakSelf(), conditions = std::move(conditions), requestedAt, round](
          std::shared_ptr<TLVRemoteModelInfo> info, ErrorPtr error) mutable {
        auto self = weak.lock();
        if (self == nullptr) return;
        if (info == nullptr) {
          // A null error means success further on, so a retrieval that gives neither info nor
          // error must be turned into a failure here.
          if (error == nullptr) error = tlv_mlErrorWithCode(13, "No model information.");
          // Nothing was transferred: say why (an unset host, a missing or
          // malformed profile entry).
          TLVLog(TLVLogLevelWarning, 22000, "Failed to download translate model with error: %s",
                 Describe(error));
          self->markModelLoadingCompleteWithError(std::move(error), nullptr, requestedAt);
          return;
        }
        self->continueLoad(std::move(info), std::move(conditions), requestedAt, round);
      });
}

// Looks first at the retrieved model info, then at a hash kept from an earlier call, then asks the
// retriever without holding the lock. An absent or empty hash is not kept, so the next call asks
// again.
std::optional<std::string> TLVTranslateModelLoader::profileHash() {
  {
    absl::MutexLock lock(&mu_);
    if (remote_model_info_ != nullptr) return remote_model_info_->sha256Hash();
    if (profile_hash_.has_value()) return profile_hash_;
  }
  std::optional<std::string> hash =
      model_info_retriever_->localModelHashForRemoteModel(downloader_->remoteModel());
  if (!hash.has_value() || hash->empty()) return std::nullopt;
  absl::MutexLock lock(&mu_);
  profile_hash_ = hash;
  return hash;
}

void TLVTranslateModelLoader::continueLoad(std::shared_ptr<TLVRemoteModelInfo> info,
                                           std::shared_ptr<TLVModelDownloadConditions> conditions,
                                           uint64_t requestedAt, uint64_t round) {
  Completion none;
  // Checked again because a deletion may have come while the model info was being retrieved.
  if (cancelledByDeletion(requestedAt, none)) return;
  {
    absl::MutexLock lock(&mu_);
    remote_model_info_ = info;
  }
  if (isPackageInstalled(*info)) {
    markModelLoadingCompleteWithError(nullptr, nullptr, requestedAt);
    return;
  }
  // The downloader has a record but there is no package on disk. The record is cleared first,
  // since it would claim a package that is not there; if it survives the clearing, the load fails
  // instead of starting a download.
  if (!isModelDownloaded() && downloader_->isRemoteModelDownloaded()) {
    removeDownloadedModelHash();
    if (downloader_->isRemoteModelDownloaded()) {
      markModelLoadingCompleteWithError(
          tlv_mlErrorWithCode(2, "Unable to download model due to stale user defaults."), nullptr,
          requestedAt);
      return;
    }
  }
  // An installed package whose hash differs from the profile's stays, with
  // its record, until the new one replaces it: a failed download must not
  // leave the language without a package.
  {
    // The downloader's completion call carries neither value, so didCompleteDownload reads them
    // back from here. If several loads get this far during one transfer, the last one sets both.
    absl::MutexLock lock(&mu_);
    download_requested_at_ = requestedAt;
    download_round_ = round;
  }
  if (conditions == nullptr) conditions = std::make_shared<TLVModelDownloadConditions>();
  downloader_->downloadRemoteModelWithConditions(conditions);
}

// A pending deletion makes this false even while the files are still in place, so no new work
// starts on files about to be moved away.
bool TLVTranslateModelLoader::isModelDownloaded() {
  return !isDeletionPending() && TLVFileManager::isFileReachableAtURL(model_dictionary_url_);
}

// True only for a request that no deletion has overtaken, while a load asked for over an installed
// package has not yet ended. The disk is checked last, because the flag alone does not show that
// there is still a package to use.
bool TLVTranslateModelLoader::isUpdateUnderWay(uint64_t requestedAtDeletionCount) {
  if (requestedAtDeletionCount != deletionCount()) return false;
  {
    absl::MutexLock lock(&mu_);
    if (!update_under_way_) return false;
  }
  return isModelDownloaded();
}

// Needs both the record and the directory. The record alone may be left from an interrupted
// deletion, and the directory alone may hold an older package.
bool TLVTranslateModelLoader::isPackageInstalled(const TLVRemoteModelInfo& info) {
  const std::optional<std::string> recorded = downloader_->downloadedModelHash();
  return recorded.has_value() && *recorded == info.sha256Hash() && isModelDownloaded();
}

// Compares with the hash known locally, so it needs no retrieval. After a failed update it stays
// false until a load succeeds, even when the retry time has passed.
bool TLVTranslateModelLoader::isInstalledPackageCurrent(uint64_t requestedAtDeletionCount) {
  if (requestedAtDeletionCount != deletionCount()) return false;
  {
    absl::MutexLock lock(&mu_);
    if (update_failure_ != nullptr) return false;
  }
  const std::optional<std::string> hash = profileHash();
  return hash.has_value() && downloader_->downloadedModelHash() == *hash && isModelDownloaded();
}

void TLVTranslateModelLoader::removeDownloadedModelHash() {
  downloader_->removeDownloadedModelHash();
  // Keeps the two changes in order: the removal is finished before the write below is made.
  downloader_->waitUntilAllOperationsAreFinished();
  downloader_->saveDownloadedModelHash(std::string());
}

// Waits for the downloader, so that a load asked for as soon as the install is announced already
// finds the new hash in the record.
void TLVTranslateModelLoader::saveModelInfo(std::shared_ptr<TLVRemoteModelInfo> modelInfo) {
  downloader_->saveRemoteModelInfo(std::move(modelInfo));
  downloader_->waitUntilAllOperationsAreFinished();
}

void TLVTranslateModelLoader::deleteDownloadedModelWithCompletion(Completion completion) {
  // Counted at once: loads asked for before this call are cancelled, even
  // those still waiting to run. Their requesters are answered now: the
  // transfer they wait for may not have begun, so that the deletion cannot
  // stop it, and a load asked for after this call may then join it. From
  // here until the removal has run the package counts as not installed, so
  // that nothing asked for after this call uses the files it takes away.
  const uint64_t before = deletions_.fetch_add(1);
  endCanceled(before, nullptr);
  modelLoaderDispatchQueue()->Async([weak = weakSelf(), completion = std::move(completion)]() mutable {
    auto self = weak.lock();
    if (self == nullptr) {
      if (completion) {
        TLVSafeCompleteOnMain(
            std::move(completion),
            tlv_mlErrorWithCode(2, "Failed to delete the downloaded model because self is nil."));
      }
      return;
    }
    self->removePackage(std::move(completion));
  });
}

// Runs on the loader queue, so no install of this loader can come between its steps. A step that
// the hook interrupts returns without calling the completion and without counting the deletion as
// finished, which leaves the same state as a process that ended there.
void TLVTranslateModelLoader::removePackage(Completion completion) {
  const StepHook hook = stepHook();
  auto interrupted = [&hook](absl::string_view step, const std::string& path) {
    return hook && hook(step, path);
  };
  // The pair directory leaves its place by one rename, under the lock that
  // installs take, before the record is forgotten: a deletion that cannot
  // move it (a home that cannot be written) changes nothing, and a process
  // that ends between the two steps leaves a record without a package,
  // which the next load clears, never a package without its record. The
  // slow removal of what it held runs after the lock is released and off
  // the loader queue, so that installs of other languages never wait for
  // it; a process that ends meanwhile leaves a holder that the next start
  // removes: never a half package in place.
  if (interrupted("aside", model_directory_url_.path())) return;
  std::unique_ptr<TLVScratchDirectory> holder;
  ErrorPtr error;
  {
    absl::MutexLock lock(&installedPackagesMutex());
    bool gone = false;
    holder = TLVFileManager::moveItemAsideForRemoval(model_directory_url_, &gone, &error);
  }
  if (error != nullptr) {
    TLVLog(TLVLogLevelError, 22013, "Failed to delete the translate model at %s: %s",
           model_directory_url_.path(), Describe(error));
    // Counted as finished although it failed. The package is still in place with its record, and
    // without this the deletion would stay pending and the package would go on counting as absent.
    ++deletions_removed_;
    if (completion) TLVSafeCompleteOnMain(std::move(completion), error);
    return;
  }
  if (interrupted("record", model_directory_url_.path())) {
    if (holder != nullptr) holder->keep();
    return;
  }
  removeDownloadedModelHash();
  // From here a new package may be installed, even though the contents of the old one are still to
  // be removed: they are no longer in the pair directory.
  ++deletions_removed_;
  // No holder and no error means that there was nothing to delete, which counts as success.
  if (holder == nullptr) {
    if (completion) TLVSafeCompleteOnMain(std::move(completion), nullptr);
    return;
  }
  removeOnRemovalQueue(
      std::move(holder), "remove",
      [path = model_directory_url_.path(),
       completion = std::move(completion)](const absl::Status& removed) mutable {
        // The package already left its place, so an error here reports leftover files, not a
        // package still in use. Its text names only the directory, while the log has the full
        // path.
        ErrorPtr error;
        if (!removed.ok()) {
          TLVLog(TLVLogLevelError, 22013, "Failed to delete the translate model at %s: %s", path,
                 removed.message());
          error = tlv_internalMLErrorWithDescription(absl::StrCat(
              "Failed to remove the deleted package \"", fs::path(path).filename().string(),
              "\": ", removed.message()));
        }
        if (completion) TLVSafeCompleteOnMain(std::move(completion), error);
      });
}

// Serial and separate from the loader queue, so that deleting a large directory does not delay
// loads or installs.
std::shared_ptr<platform::dispatch::Queue> TLVTranslateModelLoader::packageRemovalQueue() {
  static auto* queue = new std::shared_ptr<platform::dispatch::Queue>(
      platform::dispatch::NewSerialQueue(kRemovalQueueLabel));
  return *queue;
}

void TLVTranslateModelLoader::setStepHookForTesting(StepHook hook) {
  SharedStepHook().Set(std::move(hook));
}

TLVTranslateModelLoader::StepHook TLVTranslateModelLoader::stepHook() {
  return SharedStepHook().Get();
}

// Logs a failure once, under one of two kinds. If the error carries an HTTP status, that number is
// logged as it is, and also serves as the event's status when the enum has such a value; otherwise
// the status is the unhandled code. An entry that is not a number counts as 0. Errors without an
// HTTP status go through logStatusCodeForError.
void TLVTranslateModelLoader::recordFailure(const Error& error) {
  using Log = platform::usage_log::OnDeviceTranslationLogEvent;
  auto it = error.user_info().find(TLVErrorUserInfoKeyHttpStatusCode);
  if (it != error.user_info().end()) {
    auto number = std::dynamic_pointer_cast<platform::foundation::NumberObject>(it->second);
    const int32_t code = number != nullptr ? static_cast<int32_t>(number->integer_value()) : 0;
    logger_->logThrottledDownloadHttpResponseCode(
        code, platform::usage_log::OnDeviceTranslationLogEvent_Status_IsValid(code)
                  ? static_cast<TLVTranslatorLogger::Status>(code)
                  : Log::DOWNLOAD_MANAGER_UNHANDLED_HTTP_CODE);
    return;
  }
  logger_->logThrottledDownloadEventWithStatus(logStatusCodeForError(error));
}

void TLVTranslateModelLoader::modelDownloaderDidCompleteDownload(
    const std::shared_ptr<TLVModelDownloader>&, const std::optional<std::string>& modelPath,
    const std::shared_ptr<TLVRemoteModelInfo>& modelInfo, ErrorPtr error,
    TLVModelDownloading::Completion completion) {
  didCompleteDownload(modelPath, modelInfo, std::move(error), std::move(completion));
}

// Runs on the downloader's queue and does the slow work there: unpacking and checking. Only the
// final move is passed to the loader queue. The unpacked directory belongs to one holder
// throughout, so a return on any path also discards what was unpacked. No error and no archive
// path means there is nothing to install, and the load ends as a success.
void TLVTranslateModelLoader::didCompleteDownload(std::optional<std::string> archivePath,
                                                  std::shared_ptr<TLVRemoteModelInfo> modelInfo,
                                                  ErrorPtr error, Completion completion) {
  uint64_t requested_at;
  uint64_t round;
  {
    absl::MutexLock lock(&mu_);
    requested_at = download_requested_at_;
    round = download_round_;
  }
  // A deletion stopped the download (or came while it ran): the load ends
  // canceled, which ends only the requests made before the deletion.
  if (error != nullptr && cancelledByDeletion(requested_at, completion)) return;
  if (error != nullptr) {
    // Only the host's failures call for waiting, once per round of loads
    // that waited together.
    if (TLVModelDownloader::isHostFailure(*error)) {
      download_backoff_->increaseOnceForRound(round);
    }
    TLVLog(TLVLogLevelWarning, 22000, "Failed to download translate model with error: %s",
           Describe(error));
    recordFailure(*error);
    markModelLoadingCompleteWithError(std::move(error), std::move(completion), requested_at);
    return;
  }
  // The host has delivered, so its backoff ends here, even if the archive then proves unusable.
  download_backoff_->reset();
  if (!archivePath.has_value()) {
    markModelLoadingCompleteWithError(nullptr, std::move(completion), requested_at);
    return;
  }

  // The download was asked for before a deletion: nothing is installed.
  std::unique_ptr<TLVScratchDirectory> unpacked;
  ErrorPtr unzip_error;
  // Only noted here and answered further down, after the archive has been removed, so that a
  // canceled load leaves no archive behind. A deletion that comes after this line is caught by the
  // check in the queued install.
  const bool cancelled = requested_at != deletionCount();
  if (!cancelled) {
    // Unpack beside the pair directory, so that a failed or partial unpack
    // never touches the installed package and the final swap is a rename.
    // What killed processes left there is taken out of the way first.
    modelLoaderDispatchQueue()->Async(&TLVTranslateModelLoader::sweepTranslateRoot);
    unpacked = TLVFileManager::makeScratchDirectoryIn(
        translateRootDirectoryURL().path(),
        fs::path(model_directory_url_.path()).filename().string(), &unzip_error);
    TLVUnzipOptions options;
    options.archiveName = absl::StrCat(language_, " package");
    // The limit from the model info, when there is one, replaces the default in the options.
    if (modelInfo != nullptr && modelInfo->maxUnpackedSize().has_value()) {
      options.maxUnpackedSize = *modelInfo->maxUnpackedSize();
    }
    // If no scratch directory could be made, unzip_error already holds the reason and the unpack
    // is skipped. If the unpack fails, dropping the holder discards whatever was written. Both
    // cases then meet in the null test below.
    if (unpacked != nullptr &&
        !TLVUnzipper::unzipFileAtPath(*archivePath, unpacked->path(), options, &unzip_error)) {
      unpacked.reset();
    }
  }
  ErrorPtr remove_error;
  // A failure to remove the archive is logged but does not fail the load, since the unpacked
  // package does not depend on it.
  if (!TLVFileManager::removeItemIfExistsAtURL(Url::FileUrl(*archivePath), &remove_error)) {
    TLVLog(TLVLogLevelError, 22004,
           "Failed to remove the downloaded translate model from temporary directory with "
           "error: %s",
           Describe(remove_error));
  }
  if (cancelled) {
    cancelledByDeletion(requested_at, completion);
    return;
  }
  if (unpacked == nullptr) {
    TLVLog(TLVLogLevelError, 22001, "Failed to unzip the translate model with error: %s",
           Describe(unzip_error));
    logger_->logThrottledDownloadEventWithStatus(
        platform::usage_log::OnDeviceTranslationLogEvent::POST_DOWNLOAD_UNZIP_FAILED);
    markModelLoadingCompleteWithError(std::move(unzip_error), std::move(completion), requested_at);
    return;
  }

  // A package that cannot be used is never installed, neither in place of
  // one that can nor where there was none: it is loaded where it was
  // unpacked first.
  const PackageCheck check = packageCheck();
  if (const StepHook hook = stepHook()) hook("check", unpacked->path());
  if (check) {
    // The dictionary has the same directory name in the scratch directory as it will have once
    // installed, so the check loads the package as it will later be used.
    const std::string dictionary =
        (fs::path(unpacked->path()) / fs::path(model_dictionary_url_.path()).filename()).string();
    if (ErrorPtr load_error = check(language_, dictionary)) {
      TLVLog(TLVLogLevelError, 22015, "The downloaded %s package cannot be used; %s: %s",
             language_,
             isModelDownloaded() ? "the installed one stays" : "nothing was installed",
             Describe(load_error));
      unpacked.reset();
      markModelLoadingCompleteWithError(std::move(load_error), std::move(completion), requested_at);
      return;
    }
  }

  // The scratch directory stays held until the install has run; it goes
  // with it, whatever the outcome.
  modelLoaderDispatchQueue()->Async([weak = weakSelf(), unpacked = std::move(unpacked), modelInfo,
                                     requested_at, completion = std::move(completion)]() mutable {
    auto self = weak.lock();
    if (self == nullptr) return;
    // A deletion may have run while this waited on the queue.
    if (self->cancelledByDeletion(requested_at, completion)) return;
    ErrorPtr move_error;
    if (self->moveTranslateRemoteModelAtURL(Url::FileUrl(unpacked->path()), &move_error)) {
      TLVLog(TLVLogLevelInfo, 22003, "Downloaded translate model moved to URL: %s",
             self->model_directory_url_.absolute_string());
      self->logger_->logThrottledDownloadEventWithStatus(
          platform::usage_log::OnDeviceTranslationLogEvent::NO_ERROR);
      // The record is written after the move. A process that ends in between leaves a new package
      // with an old record or none, and the next load fetches it again; the other order could
      // record a package that was never put in place.
      if (modelInfo != nullptr) self->saveModelInfo(modelInfo);
    } else {
      TLVLog(TLVLogLevelError, 22002, "Failed to move the translate model with error: %s",
             Describe(move_error));
      self->logger_->logThrottledDownloadEventWithStatus(
          platform::usage_log::OnDeviceTranslationLogEvent::POST_DOWNLOAD_MOVE_FILE_FAILED);
    }
    // The scratch directory goes before the load is reported, so whoever is told of the end finds
    // none left over from it.
    unpacked.reset();
    self->markModelLoadingCompleteWithError(std::move(move_error), std::move(completion),
                                            requested_at);
  });
}

bool TLVTranslateModelLoader::moveTranslateRemoteModelAtURL(const Url& unpackedDirectory,
                                                            ErrorPtr* error) {
  const std::string unpacked = unpackedDirectory.path();
  const std::string target = model_directory_url_.path();
  const std::string dictionary_name = fs::path(model_dictionary_url_.path()).filename().string();
  std::error_code ec;
  // symlink_status does not follow links, so a link with the dictionary's name is refused just
  // like a missing directory. Checking before the swap means that a wrongly built package cannot
  // replace the installed one.
  if (!fs::is_directory(fs::symlink_status(fs::path(unpacked) / dictionary_name, ec))) {
    tlv_saveMLError(13,
                    absl::StrCat("The translate package does not hold \"", dictionary_name, "\"."),
                    error);
    return false;
  }

  absl::MutexLock lock(&installedPackagesMutex());
  if (!TLVFileManager::replaceItemAtURL(model_directory_url_, unpackedDirectory, error)) {
    return false;
  }
  // Raised only after a successful swap and still under the lock, so the count does not run ahead
  // of the files.
  ++installs_;
  return true;
}

// Holds back a retry only while an installed package can serve in the meantime. Without a package
// this returns null, and the load is attempted under the download backoff alone.
ErrorPtr TLVTranslateModelLoader::recentUpdateFailure() {
  ErrorPtr failure;
  {
    absl::MutexLock lock(&mu_);
    if (absl::Now() < update_retry_at_) failure = update_failure_;
  }
  return failure != nullptr && isModelDownloaded() ? failure : nullptr;
}

// Success clears the failure and the backoff. A failure is kept only when a package is installed,
// because only then is there something to use while waiting.
void TLVTranslateModelLoader::noteLoadOutcome(const ErrorPtr& error) {
  if (error == nullptr) {
    update_backoff_->reset();
    absl::MutexLock lock(&mu_);
    update_failure_ = nullptr;
    return;
  }
  if (!isModelDownloaded()) return;
  // Raised before it is read, so the delay noted below already includes this failure.
  update_backoff_->increase();
  const double delay = update_backoff_->currentBackoff();
  TLVLog(TLVLogLevelWarning, 22014,
         "The update of the %s package failed; the installed package stays in use and the "
         "update is tried again in %.0f seconds: %s",
         language_, delay, Describe(error));
  absl::MutexLock lock(&mu_);
  update_failure_ = error;
  // With a delay of 60 seconds, loads asked for in the next 60 get the stored error and a later
  // one tries again. The failure itself stays set after that time, which keeps
  // isInstalledPackageCurrent false until a load succeeds.
  update_retry_at_ = absl::Now() + absl::Seconds(delay);
}

// The end of a load that was really attempted. Cancellations and repeated answers go to
// postLoadingComplete directly, so that they leave the update backoff as it is.
void TLVTranslateModelLoader::markModelLoadingCompleteWithError(ErrorPtr error,
                                                                Completion completion,
                                                                uint64_t requestedAtDeletionCount) {
  noteLoadOutcome(error);
  postLoadingComplete(std::move(error), std::move(completion), requestedAtDeletionCount);
}

void TLVTranslateModelLoader::endCanceled(uint64_t requestedAtDeletionCount,
                                          Completion completion) {
  postLoadingComplete(tlv_canceledRequestMLError(), std::move(completion),
                      requestedAtDeletionCount);
  // A canceled load answers only the requests made before its deletion;
  // those made since, which waited on it, must not wait out the backoff
  // too: their own loads start now.
  startLoadsAskedForAfter(requestedAtDeletionCount);
}

// The common end of all loads. The count goes into the notification so that observers can tell
// whether their own request is the one answered; the error key is present only on failure. The
// completion is called after the notification has been posted. A deletion reaches this on its
// caller's thread, so no caller may hold mu_, which is taken here and is not reentrant.
void TLVTranslateModelLoader::postLoadingComplete(ErrorPtr error, Completion completion,
                                                  uint64_t requestedAtDeletionCount) {
  {
    // Whatever ended, a load asked for from now on looks at the package
    // again.
    absl::MutexLock lock(&mu_);
    update_under_way_ = false;
  }
  if (const StepHook hook = stepHook()) hook("answer", model_directory_url_.path());
  platform::foundation::Dictionary user_info{
      {TLVTranslateModelLoaderUserInfoRequestedAtDeletionCountKey,
       platform::foundation::NumberObject::Make(requestedAtDeletionCount)}};
  if (error != nullptr) user_info[TLVTranslateModelLoaderUserInfoErrorKey] = error;
  platform::foundation::NotificationCenter::Default().Post(
      TLVTranslateModelLoadingDidCompleteNotification, shared_from_this(), std::move(user_info));
  if (completion) completion(error);
}

void TLVTranslateModelLoader::migrateLegacyDataForContext(
    const std::shared_ptr<TLVContext>& context) {
  if (context == nullptr) return;
  {
    // Counted before the work is queued, so that a thread that starts waiting right after this
    // call does not find zero and go on too early.
    absl::MutexLock lock(&migrations_mu);
    ++pending_migrations;
  }
  // Only the name is needed: holding the context would keep a deleted one
  // alive until the migration ran.
  modelLoaderDispatchQueue()->Async([context_name = context->name()] {
    sweepTranslateRoot();
    TLVModelDownloader::removeDownloadFilesWithoutPendingRecords();
    migrateLegacyData(context_name);
    // Lowered last, after the files have moved, so that whoever waits for zero finds the migrated
    // packages in place.
    absl::MutexLock lock(&migrations_mu);
    --pending_migrations;
  });
}

// Migrations run on the loader queue, so a caller already on it would wait for work that cannot
// start until it returns; such a call goes on at once. Await releases the mutex while it blocks,
// which lets the migration lower the count.
void TLVTranslateModelLoader::waitUntilLegacyMigrationsFinish() {
  if (modelLoaderDispatchQueue()->IsCurrent()) return;
  absl::MutexLock lock(&migrations_mu);
  migrations_mu.Await(absl::Condition(
      +[](int* pending) { return *pending == 0; }, &pending_migrations));
}

// Follows an install through the queues it crosses: loader queue, downloader queue, loader queue
// again, and last the removal queue. The queues are serial, so an empty synchronous block returns
// only after everything queued before it has run. A caller on the loader queue returns without
// waiting, since it would otherwise wait for itself.
void TLVTranslateModelLoader::waitUntilQueuedWorkFinishes() {
  const std::shared_ptr<platform::dispatch::Queue>& queue = modelLoaderDispatchQueue();
  if (queue->IsCurrent()) return;
  queue->Sync([] {});
  std::vector<std::shared_ptr<TLVModelDownloader>> downloaders;
  {
    // The downloaders are copied out so that the registry is not locked during the waits, when
    // other threads may need to look up a loader.
    absl::MutexLock lock(&registry_mu);
    for (const auto& [key, loader] : Registry()) downloaders.push_back(loader->downloader());
  }
  // An install unpacks on its downloader's queue, then moves into place on
  // the loader queue.
  for (const auto& downloader : downloaders) {
    if (!downloader->downloaderDispatchQueue()->IsCurrent()) {
      downloader->downloaderDispatchQueue()->Sync([] {});
    }
  }
  queue->Sync([] {});
  // Deletions move the package aside on the loader queue, then remove it here.
  if (!packageRemovalQueue()->IsCurrent()) packageRemovalQueue()->Sync([] {});
}

void TLVTranslateModelLoader::cancelDownloadsInFlight() {
  std::vector<std::shared_ptr<TLVModelDownloader>> downloaders;
  {
    absl::MutexLock lock(&registry_mu);
    for (const auto& [key, loader] : Registry()) downloaders.push_back(loader->downloader());
  }
  // All are canceled before any is waited for, so the transfers wind down together and not one
  // after another.
  for (const auto& downloader : downloaders) downloader->cancelDownloadInFlight();
  for (const auto& downloader : downloaders) downloader->waitUntilAllOperationsAreFinished();
}

// Moves the files of each legacy package into the current root, under the name of the given
// context. A failure on one entry is logged and the others go on. Nothing is marked as done:
// whatever is left in the legacy root is looked at again by the next migration.
void TLVTranslateModelLoader::migrateLegacyData(const std::string& context_name) {
  const std::string legacy_root = translateLegacyRootDirectoryURL().path();
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(legacy_root, ec))) return;
  // The names are collected first, because entries are removed below and a directory iterator need
  // not cope with changes to the directory it reads.
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(legacy_root, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  if (ec) {
    TLVLog(TLVLogLevelError, 22005, "Failed to get contents of legacy root directory %s: %s",
           legacy_root, ec.message());
    return;
  }
  for (const fs::directory_entry& entry : entries) {
    std::error_code type_ec;
    if (!entry.is_directory(type_ec) || entry.is_symlink(type_ec)) continue;
    const std::string name = entry.path().filename().string();
    std::vector<std::string> parts = absl::StrSplit(name, '_');
    // de_en_old splits into three parts, which gives the pair de_en; de_en alone has only two and
    // is left where it is. More underscores in the last part do no harm, since only the first two
    // parts are used.
    if (parts.size() <= 2) continue;
    const std::string pair = absl::StrCat(parts[0], "_", parts[1]);
    const fs::path legacy_dict = entry.path() / dictionaryDirectoryNameForPair(pair);
    if (!fs::is_directory(fs::symlink_status(legacy_dict, ec))) {
      // A migration cut short after its dictionary had moved: the entry holds
      // no package any more. It goes, and the entries after it still move.
      ErrorPtr error;
      if (TLVFileManager::removeItemIfExistsAtURL(Url::FileUrl(entry.path().string()), &error)) {
        TLVLog(TLVLogLevelInfo, 22011, "Removed legacy directory %s, which holds no dictionary",
               entry.path().string());
      } else {
        TLVLog(TLVLogLevelError, 22009, "Failed to delete legacy directory %s: %s",
               entry.path().string(), Describe(error));
      }
      continue;
    }
    // The last part of the legacy name is dropped in favor of the current context: de_en_old
    // migrated for a context named app ends in de_en_app. Several legacy entries of one pair thus
    // merge into one target, where the file moved first stays.
    const fs::path target_dict = fs::path(translateRootDirectoryURL().path()) /
                                 absl::StrCat(pair, "_", context_name) /
                                 dictionaryDirectoryNameForPair(pair);
    std::vector<fs::path> files;
    std::error_code list_ec;
    for (fs::directory_iterator it(legacy_dict, list_ec), end; !list_ec && it != end;
         it.increment(list_ec)) {
      files.push_back(it->path());
    }
    // Only this entry is skipped, whereas a failure to list the legacy root ends the whole
    // migration.
    if (list_ec) {
      TLVLog(TLVLogLevelError, 22006, "Failed to get contents of legacy dict directory %s: %s",
             legacy_dict.string(), list_ec.message());
      continue;
    }
    for (const fs::path& file : files) {
      const fs::path destination = target_dict / file.filename();
      ErrorPtr error;
      // A legacy file is only ever dropped when the target already holds
      // a file of that name; moves never replace anything.
      if (fs::exists(fs::symlink_status(destination, ec))) {
        if (!TLVFileManager::removeItemIfExistsAtURL(Url::FileUrl(file.string()), &error)) {
          TLVLog(TLVLogLevelError, 22007, "Failed to delete legacy dict file %s: %s",
                 file.string(), Describe(error));
        }
      } else if (!TLVFileManager::moveItemFromURL(Url::FileUrl(file.string()),
                                                  Url::FileUrl(destination.string()), &error)) {
        TLVLog(TLVLogLevelError, 22008, "Failed to move legacy dict file %s to %s: %s",
               file.string(), destination.string(), Describe(error));
      }
    }
    ErrorPtr error;
    // Only empty directories are removed, so a file that failed to move is not lost with its
    // directory. The inner directory must go first, or the entry around it would not be empty.
    if (!TLVFileManager::removeEmptyDirectoryAtURL(Url::FileUrl(legacy_dict.string()), &error)) {
      TLVLog(TLVLogLevelError, 22009, "Failed to delete legacy directory %s: %s",
             legacy_dict.string(), Describe(error));
    } else if (!TLVFileManager::removeEmptyDirectoryAtURL(Url::FileUrl(entry.path().string()),
                                                          &error)) {
      TLVLog(TLVLogLevelError, 22009, "Failed to delete legacy directory %s: %s",
             entry.path().string(), Describe(error));
    } else {
      TLVLog(TLVLogLevelInfo, 22010, "Migrated legacy model at %s", entry.path().string());
    }
  }
  ErrorPtr error;
  // Entries that were skipped or failed keep the root from being empty, so it stays for a later
  // migration.
  if (!TLVFileManager::removeEmptyDirectoryAtURL(Url::FileUrl(legacy_root), &error)) {
    TLVLog(TLVLogLevelError, 22009, "Failed to delete legacy directory %s: %s", legacy_root,
           Describe(error));
  }
}

std::string TLVTranslateModelLoader::Description() const {
  return absl::StrCat("TLVTranslateModelLoader ", language_, " at ",
                      model_directory_url_.absolute_string());
}

// The translate model loader: makes the package of one non-English language
// (paired with English) present on disk for one context, installs it by
// swapping a fully unpacked directory into place, deletes it, answers
// whether a language is available and moves packages out of the legacy
// directory. Every load ends with the loading-complete notification, whose
// object is the loader and whose user info carries {"error": error} on
// failure.
//
//   <application support>/com.ostrand.tolva.nl.translate/de_en___TOLVA_DEFAULT/dict.de_en_25
//
//   auto loader = TLVTranslateModelLoader::translateModelLoaderForTranslateModel(model, context);
//   loader->loadWithConditions(conditions);   // then wait for the notification
//   Url dict = TLVTranslateModelLoader::modelDictionaryURLForLanguage("de", context);
//
// Threads: decisions, installs, deletions and the migration run on one
// serial queue shared by all loaders; a load after a failed download of its
// language waits for that language's exponential backoff. A failure of this
// device (no space, a home that cannot be written) does not grow it, nor do
// the failures of loads that waited together more than once.
//
// An installed package stays in place, listed and usable, until a newer one
// has been downloaded, verified, unpacked beside it and loaded there; the swap is one
// rename (see TLVFileManager::replaceItemAtURL), and the downloaded-hash
// record changes only after it. Unpacking happens in a scratch directory of
// the translate root; those a killed process left behind are taken out of
// the way when the loaders start and before each install, and removed on
// the removal queue. A load that fails while a
// package is installed still reports its error, and the loads asked for
// during a growing retry delay after it (1 second, doubling up to a minute)
// report the same error at once, without waiting or downloading: callers
// can go on with the installed package, and the update is tried again once
// the delay has passed.
//
// A deletion moves the pair directory aside by one rename into a holder
// (TLVDeletedItemHolderPrefix), then forgets the record, and removes the
// holder on a queue of its own, so that the language is whole or gone
// whenever the process ends; holders a killed process left go at the next
// start. A deletion refused (a home that cannot be written) changes
// nothing. A listed language is an installed one: a package in place
// without its record still translates, and its update is tried.
//
// A deletion cancels the loads of its language that were asked for before
// it: they end with "Failed to download model because the request was
// canceled." and install nothing, so a deletion that has completed is never
// undone by a download that was already under way. Every notification names
// the deletion count its load was asked at, so that requests made after a
// deletion are answered by loads of their own, never by one that looked at
// the package before it was deleted; when a canceled load ends, the loads
// asked for after its deletion start at once rather than after the retry
// delay.
#ifndef TOLVA_SDK_TRANSLATORS_TLV_TRANSLATE_MODEL_LOADER_H_
#define TOLVA_SDK_TRANSLATORS_TLV_TRANSLATE_MODEL_LOADER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/functional/any_invocable.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/error.h"
#include "platform/foundation/object.h"
#include "platform/foundation/url.h"
#include "sdk/core/tlv_component_container.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_translate_language.h"
#include "sdk/downloads/tlv_model_downloader.h"
#include "sdk/downloads/tlv_model_info_retriever_interop.h"
#include "sdk/events/tlv_analytics_logging.h"
#include "sdk/events/tlv_translator_logger.h"

class TLVExponentialBackoff;
class TLVModelDownloadConditions;
class TLVScratchDirectory;
class TLVRemoteModelInfo;
class TLVTranslateRemoteModel;

// The protocol of the package archives' models; no component serves it.
struct TLVTranslateZipFileModel {
  static constexpr TLVProtocol kProtocol{"TLVTranslateZipFileModel"};
};

// The start-up component whose creation moves a context's legacy packages.
struct TLVTranslateModelLoaderEarlyStartup {
  static constexpr TLVProtocol kProtocol{"TLVTranslateModelLoaderEarlyStartup"};
};

inline constexpr char TLVTranslateRootDirectoryName[] = "com.ostrand.tolva.nl.translate";
inline constexpr char TLVTranslateLegacyRootDirectoryName[] = "com.ostrand.sorbelml.nl.translate";
// The package format the dictionary directory is named after.
inline constexpr char TLVTranslateDictionaryFormat[] = "25";

inline constexpr char TLVTranslateModelLoadingDidCompleteNotification[] =
    "com.tolva.nl.translate.model-loading-did-complete";
inline constexpr char TLVTranslateModelLoaderUserInfoErrorKey[] = "error";
// The deletion count the load was asked at (a NumberObject), in every
// notification: it answers only the requests made at that count or before.
inline constexpr char TLVTranslateModelLoaderUserInfoRequestedAtDeletionCountKey[] =
    "requestedAtDeletionCount";

class TLVTranslateModelLoader : public platform::foundation::Object, public TLVModelDownloading {
 public:
  static constexpr char kQueueLabel[] = "com.ostrand.tolva.nl.translate.modelloader";
  static constexpr char kRemovalQueueLabel[] = "com.ostrand.tolva.nl.translate.modelremoval";

  // Reports the outcome of one step; called exactly once.
  using Completion = absl::AnyInvocable<void(platform::foundation::ErrorPtr error)>;

  // The registered loader of the model's language (internal code, so "he"
  // and "iw" share one) and the context; none for English.
  static std::shared_ptr<TLVTranslateModelLoader> translateModelLoaderForTranslateModel(
      const std::shared_ptr<TLVTranslateRemoteModel>& model,
      const std::shared_ptr<TLVContext>& context,
      std::shared_ptr<TLVAnalyticsLogging> logger = nullptr);
  static void clearTranslateModelLoaderInstances();

  // English always; otherwise whether the dictionary directory is reachable
  // and no deletion of the language is pending.
  static bool isLanguageModelAvailableForLanguage(absl::string_view language,
                                                  const std::shared_ptr<TLVContext>& context);

  // "<internal code>|<context name>".
  static std::string keyForLanguage(absl::string_view language,
                                    const std::shared_ptr<TLVContext>& context);
  // <application support>/com.ostrand.tolva.nl.translate
  static platform::foundation::Url translateRootDirectoryURL();
  // <application support>/com.ostrand.sorbelml.nl.translate
  static platform::foundation::Url translateLegacyRootDirectoryURL();
  // The pair name and the context's name joined by "_" ("de_en___TOLVA_DEFAULT").
  static std::string modelDirectoryNameForLanguage(absl::string_view language,
                                                   const std::shared_ptr<TLVContext>& context);
  // The translate root / the pair directory's name.
  static platform::foundation::Url modelDirectoryURLForLanguage(
      absl::string_view language, const std::shared_ptr<TLVContext>& context);
  // The pair directory / "dict.<pair>_25".
  static platform::foundation::Url modelDictionaryURLForLanguage(
      absl::string_view language, const std::shared_ptr<TLVContext>& context);
  // "dict.<pair>_25".
  static std::string dictionaryDirectoryNameForPair(absl::string_view pair);
  // The name of the package archive's model: "translate:<pair>:_zip".
  static std::string zipFileModelNameForLanguage(absl::string_view language);
  // The package archive's model; its name is also its identifier.
  static std::shared_ptr<TLVRemoteModel> zipFileModelForLanguage(absl::string_view language);

  // Queues the move of packages from the legacy directory on the loader
  // queue and returns. The same start-up work sweeps the translate root (see
  // sweepTranslateRoot) and removes download files that no pending download
  // names.
  static void migrateLegacyDataForContext(const std::shared_ptr<TLVContext>& context);
  // Waits until the queued migrations have run (at once on the loader queue,
  // which runs them).
  static void waitUntilLegacyMigrationsFinish();
  // Waits until the work queued so far on the loader queue, and installs
  // handed over by the registered loaders' downloaders, have run; for a
  // process about to exit. Downloads still in flight are not waited for.
  static void waitUntilQueuedWorkFinishes();
  // Stops the registered loaders' downloads in flight and removes their
  // files; for a process about to exit. Waits until that is done.
  static void cancelDownloadsInFlight();

  static std::shared_ptr<platform::dispatch::Queue> modelLoaderDispatchQueue();
  // Removes the packages that deletions moved aside, one at a time, so that
  // a slow removal holds neither the loader queue nor any lock.
  static std::shared_ptr<platform::dispatch::Queue> packageRemovalQueue();

  // For tests: called before each step of a deletion's removal with the
  // step ("aside": moving the pair directory into its holder; "record":
  // forgetting the downloaded hash; "remove": removing the holder, whose
  // path it gets) and the path it works on, before the removal of what a
  // sweep took ("sweep", with the holder's path), before a downloaded
  // package's check ("check", with the directory it was unpacked in), and
  // before a load's outcome is announced ("answer", with the pair directory).
  // "check" and "answer" may block to delay what follows. Returning true
  // ends a removal there, leaving what a process killed at that point
  // leaves, for tests of what a later start makes of it. Null (the
  // default): no hook.
  using StepHook = std::function<bool(absl::string_view step, const std::string& path)>;
  static void setStepHookForTesting(StepHook hook);
  // Held shared while a dictionary is loaded from installed packages and
  // exclusively while an installed package is replaced or removed, so that
  // a load never reads a package half gone.
  static absl::Mutex& installedPackagesMutex();
  // Makes the download backoff of each loader created later (tests observe
  // the delays through it); null restores the default.
  using BackoffFactory = std::function<std::shared_ptr<TLVExponentialBackoff>(
      const TLVTranslateLanguage& language)>;
  static void setExponentialBackoffFactory(BackoffFactory factory);

  // Loads the dictionary and models of an unpacked package whose dictionary
  // directory is `dictionaryPath`, for the pair of `language` and English;
  // the error says why the package cannot be used.
  using PackageCheck = std::function<platform::foundation::ErrorPtr(
      const TLVTranslateLanguage& language, const std::string& dictionaryPath)>;
  // Every downloaded package must pass `check` before it is installed, the
  // first one of a language as much as an update; one that fails it is not
  // installed, the load ending with its error. Null (the default) checks
  // nothing.
  static void setPackageCheck(PackageCheck check);
  static PackageCheck packageCheck();

  // The usage status a failed download records.
  static TLVTranslatorLogger::Status logStatusCodeForError(const platform::foundation::Error& error);

  // The loader fetches through the context's downloader of the zip model,
  // asking `modelInfoRetriever` (by default the profile table's retriever of
  // the pair). Call setUp() once the loader is owned by a std::shared_ptr.
  TLVTranslateModelLoader(TLVTranslateLanguage language, const std::shared_ptr<TLVContext>& context,
                          std::shared_ptr<TLVAnalyticsLogging> logger,
                          std::shared_ptr<TLVModelInfoRetrieverInterop> modelInfoRetriever = nullptr);
  // Becomes its downloader's delegate.
  void setUp();

  // Starts a load; its only report is the loading-complete notification.
  void loadWithConditions(std::shared_ptr<TLVModelDownloadConditions> conditions);
  // The same for a load asked for when deletionCount() was
  // `requestedAtDeletionCount`: a deletion asked for since cancels it.
  void loadWithConditions(std::shared_ptr<TLVModelDownloadConditions> conditions,
                          uint64_t requestedAtDeletionCount);

  // How many deletions were asked of this loader.
  uint64_t deletionCount() const { return deletions_.load(); }
  // Changes whenever a package is installed or a deletion is asked for: a
  // dictionary read at one generation is stale at another.
  uint64_t packageGeneration() const { return deletions_.load() + installs_.load(); }
  // A deletion was asked for and its removal has not run yet: from the
  // moment it is asked, the package no longer counts as installed.
  bool isDeletionPending() const { return deletions_removed_.load() != deletions_.load(); }

  // No deletion is pending and the dictionary directory is reachable: the
  // language is listed. A package in place counts as installed whether its
  // hash is recorded or not (a migrated package, or one whose record a
  // killed process never wrote): a failed update leaves it in use.
  bool isModelDownloaded();
  // Whether a load asked for when deletionCount() was
  // `requestedAtDeletionCount` would end at once without error: no deletion
  // since, the package the profile table names installed, no failed update
  // kept. Needs no host and no load before it. Any thread.
  bool isInstalledPackageCurrent(uint64_t requestedAtDeletionCount);
  // Whether, with no deletion since `requestedAtDeletionCount`, a package is
  // installed while a load asked for since it was installed is under way
  // (waiting, or a newer package being downloaded, unpacked or checked):
  // the installed one answers until a newer one is swapped in (under
  // installedPackagesMutex), so a translate need not wait for it. Any thread.
  bool isUpdateUnderWay(uint64_t requestedAtDeletionCount);

  // The backoff that loads of this language wait for after its failed
  // downloads.
  const std::shared_ptr<TLVExponentialBackoff>& exponentialBackoff() const {
    return download_backoff_;
  }

  // Moves the pair directory aside and forgets the downloaded hash, on the
  // loader queue, then removes it on the removal queue; the completion runs
  // on the main thread once it is gone. Cancels the loads asked for before
  // it; the package counts as not installed from the call on
  // (isDeletionPending). A deletion that cannot move the package aside
  // leaves it installed and recorded, and completes with the error.
  void deleteDownloadedModelWithCompletion(Completion completion);

  // What a finished download hands over: an error, nothing (the installed
  // package is current) or the archive, which is unpacked beside the pair
  // directory and swapped into place, then removed.
  void didCompleteDownload(std::optional<std::string> archivePath,
                           std::shared_ptr<TLVRemoteModelInfo> modelInfo,
                           platform::foundation::ErrorPtr error, Completion completion);

  // Installs an unpacked package: `unpackedDirectory` must hold the
  // dictionary directory and lie on the file system of the translate root.
  // The previous pair directory is kept until the new one is in place and
  // is restored when the swap fails.
  bool moveTranslateRemoteModelAtURL(const platform::foundation::Url& unpackedDirectory,
                                     platform::foundation::ErrorPtr* error);

  // Ends a load asked for at `requestedAtDeletionCount` with `error` (none:
  // success): the notification, then the completion.
  void markModelLoadingCompleteWithError(platform::foundation::ErrorPtr error,
                                         Completion completion,
                                         uint64_t requestedAtDeletionCount);

  // The downloader's delegate call.
  void modelDownloaderDidCompleteDownload(const std::shared_ptr<TLVModelDownloader>& downloader,
                                          const std::optional<std::string>& modelPath,
                                          const std::shared_ptr<TLVRemoteModelInfo>& modelInfo,
                                          platform::foundation::ErrorPtr error,
                                          TLVModelDownloading::Completion completion) override;

  void removeDownloadedModelHash();
  void saveModelInfo(std::shared_ptr<TLVRemoteModelInfo> modelInfo);

  const std::shared_ptr<TLVModelDownloader>& downloader() const { return downloader_; }

  const TLVTranslateLanguage& language() const { return language_; }
  const platform::foundation::Url& modelDictionaryURL() const { return model_dictionary_url_; }
  const platform::foundation::Url& modelDirectoryURL() const { return model_directory_url_; }
  std::shared_ptr<TLVContext> context() const { return context_.lock(); }

  std::string Description() const override;

 private:
  // The migration's work, on the loader queue.
  static void migrateLegacyData(const std::string& contextName);
  // On the loader queue: takes what killed processes left of unpacking,
  // replacing and deleting in the translate root out of the way (a
  // replacement's only copy goes back first) and hands it to the removal
  // queue, so that no load waits for its removal, however large.
  static void sweepTranslateRoot();
  // Removes `holder` on the removal queue, then calls `done` with the
  // outcome; the step hook may end it first at `step`, as a killed process
  // would.
  static void removeOnRemovalQueue(std::unique_ptr<TLVScratchDirectory> holder, const char* step,
                                   absl::AnyInvocable<void(const absl::Status& removed)> done);

  static StepHook stepHook();

  std::weak_ptr<TLVTranslateModelLoader> weakSelf();
  // A deletion's work on the loader queue: moves the pair directory aside
  // and forgets the downloaded hash, then hands its removal to the removal
  // queue, which calls the completion on the main thread.
  void removePackage(Completion completion);
  // A load handed to the backoff: it starts when its delay has passed, or
  // earlier when a load canceled by a deletion before it ends, whichever
  // comes first; only once.
  struct WaitingLoad {
    std::shared_ptr<TLVModelDownloadConditions> conditions;
    uint64_t requestedAt = 0;
    // The backoff's round it waited in.
    uint64_t round = 0;
    std::atomic<bool> started{false};
  };
  void startWaitingLoad(const std::shared_ptr<WaitingLoad>& waiting);
  // Starts at once the waiting loads asked for after the deletion count
  // `canceledAtDeletionCount`.
  void startLoadsAskedForAfter(uint64_t canceledAtDeletionCount);
  void runLoad(std::shared_ptr<TLVModelDownloadConditions> conditions, uint64_t requestedAt,
               uint64_t round);
  void continueLoad(std::shared_ptr<TLVRemoteModelInfo> info,
                    std::shared_ptr<TLVModelDownloadConditions> conditions, uint64_t requestedAt,
                    uint64_t round);
  // The hash of the package the profile table names (fetched once and
  // kept), or none when the table names none.
  std::optional<std::string> profileHash();
  void recordFailure(const platform::foundation::Error& error);
  // The installed package is the one `info` describes.
  bool isPackageInstalled(const TLVRemoteModelInfo& info);
  // Whether a deletion was asked for since `requestedAt`; if so the load is
  // ended with the cancellation error.
  bool cancelledByDeletion(uint64_t requestedAt, Completion& completion);
  // Ends a load asked for at `requestedAtDeletionCount` canceled by a
  // deletion.
  void endCanceled(uint64_t requestedAtDeletionCount, Completion completion);
  // Posts the loading-complete notification and calls the completion.
  void postLoadingComplete(platform::foundation::ErrorPtr error, Completion completion,
                           uint64_t requestedAtDeletionCount);
  // Keeps the failure of an update of an installed package for the retry
  // delay; a success forgets it.
  void noteLoadOutcome(const platform::foundation::ErrorPtr& error);
  // The failure kept from the last update when its retry delay has not
  // passed and the package is still installed; null otherwise.
  platform::foundation::ErrorPtr recentUpdateFailure();

  const TLVTranslateLanguage language_;
  const platform::foundation::Url model_dictionary_url_;
  const platform::foundation::Url model_directory_url_;
  const std::weak_ptr<TLVContext> context_;
  const std::shared_ptr<TLVTranslatorLogger> logger_;
  const std::shared_ptr<TLVModelInfoRetrieverInterop> model_info_retriever_;
  const std::shared_ptr<TLVModelDownloader> downloader_;
  std::atomic<uint64_t> deletions_{0};
  // Deletions whose removal has run, on the loader queue.
  std::atomic<uint64_t> deletions_removed_{0};
  std::atomic<uint64_t> installs_{0};
  absl::Mutex mu_;
  // Set by the first successful retrieval and kept.
  std::shared_ptr<TLVRemoteModelInfo> remote_model_info_ ABSL_GUARDED_BY(mu_);
  // The profile table's hash of the package, once read; kept as the record.
  std::optional<std::string> profile_hash_ ABSL_GUARDED_BY(mu_);
  // The deletion count and backoff round of the load that last asked the
  // downloader: what the downloader hands over belongs to it.
  uint64_t download_requested_at_ ABSL_GUARDED_BY(mu_) = 0;
  uint64_t download_round_ ABSL_GUARDED_BY(mu_) = 0;
  // The retry delay after this language's failed downloads.
  const std::shared_ptr<TLVExponentialBackoff> download_backoff_;
  // The retry delay after failed updates of an installed package.
  const std::shared_ptr<TLVExponentialBackoff> update_backoff_;
  platform::foundation::ErrorPtr update_failure_ ABSL_GUARDED_BY(mu_);
  absl::Time update_retry_at_ ABSL_GUARDED_BY(mu_) = absl::InfinitePast();
  std::vector<std::shared_ptr<WaitingLoad>> waiting_loads_ ABSL_GUARDED_BY(mu_);
  // A load was asked for while a package was installed, and no load has
  // ended since.
  bool update_under_way_ ABSL_GUARDED_BY(mu_) = false;
};

#endif  // TOLVA_SDK_TRANSLATORS_TLV_TRANSLATE_MODEL_LOADER_H_

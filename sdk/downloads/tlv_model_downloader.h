// The model downloader: fetches the file of one remote model, proves it is
// the expected one and hands it to its delegate, which installs it.
//
// For each request it asks its model-information retriever for the file's
// URL, fallback URL, SHA-256, size and request headers, decides from its
// records in the user defaults whether a download is needed, fetches the
// file into "zqml_model__<context name>__<model identifier>" in the
// application's private temporary directory (retrying once on the fallback
// URL after an HTTP-status failure), checks the free space and the SHA-256,
// and hands the verified file to the delegate. No file reaches the delegate
// before its digest has matched the record's, and while the delegate
// installs a file a request for the same hash starts no second download. The end of each download is
// announced with TLVModelDownloadDidSucceedNotification or
// TLVModelDownloadDidFailNotification, the downloader being the sender.
//
//   auto downloader = TLVModelDownloader::downloaderForRemoteModel(model, context, retriever);
//   downloader->setDelegate(installer);
//   std::shared_ptr<Progress> progress = downloader->downloadRemoteModelWithConditions(
//       std::make_shared<TLVModelDownloadConditions>());
//
// Records, under "com.ostrand.sorbel.ml.cloud.<bundle id>.<context name>.
// <model identifier>.<record>": "downloaded_hash", the SHA-256 of the
// installed file (absent or empty: nothing installed), and "pending_hash",
// the SHA-256 of the file being fetched. Every read and write of the records
// is serialised by the downloader.
//
// Threads: requests and record changes are operations of a serial work
// queue that runs on the downloader's dispatch queue, where the retriever's
// and the fetcher's callbacks also run. Validation blocks that queue until
// the digest is known and the delegate has been called, so a delegate must
// not wait for the work queue from inside its call.
#ifndef TOLVA_SDK_DOWNLOADS_TLV_MODEL_DOWNLOADER_H_
#define TOLVA_SDK_DOWNLOADS_TLV_MODEL_DOWNLOADER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/functional/any_invocable.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "platform/dispatch/operation_queue.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/error.h"
#include "platform/foundation/object.h"
#include "platform/foundation/progress.h"
#include "platform/foundation/url.h"
#include "platform/foundation/user_defaults.h"
#include "platform/http/fetcher.h"
#include "platform/http/fetcher_service.h"
#include "sdk/downloads/tlv_model_download_logger.h"
#include "sdk/downloads/tlv_model_info_retriever_interop.h"

class TLVContext;
class TLVModelDownloadConditions;
class TLVModelDownloader;
class TLVModelHasher;
class TLVModelPreferencesManager;
class TLVRemoteModel;
class TLVRemoteModelInfo;

// The delegate that installs downloaded files.
class TLVModelDownloading {
 public:
  // Reports the delegate's own outcome; must be called exactly once.
  using Completion = absl::AnyInvocable<void(platform::foundation::ErrorPtr error)>;

  virtual ~TLVModelDownloading() = default;

  // `modelPath` is the verified file (none when the installed file is
  // current or the download failed); `modelInfo` the record (null when the
  // model information could not be had); `error` why the download failed.
  virtual void modelDownloaderDidCompleteDownload(
      const std::shared_ptr<TLVModelDownloader>& downloader,
      const std::optional<std::string>& modelPath,
      const std::shared_ptr<TLVRemoteModelInfo>& modelInfo, platform::foundation::ErrorPtr error,
      Completion completion) = 0;
};

class TLVModelDownloader : public platform::foundation::Object {
 public:
  static constexpr char kQueueLabel[] = "com.ostrand.tolva.modeldownloading";
  static constexpr char kHashCallbackQueueLabel[] = "com.ostrand.tolva.modeldownloading.hashcallback";

  // The registered downloader of the context's name and the model's
  // identifier, made and registered when there is none. A later call with
  // another retriever gets the first downloader.
  static std::shared_ptr<TLVModelDownloader> downloaderForRemoteModel(
      const std::shared_ptr<TLVRemoteModel>& remoteModel,
      const std::shared_ptr<TLVContext>& context,
      const std::shared_ptr<TLVModelInfoRetrieverInterop>& modelInfoRetriever);
  static void clearModelDownloaderInstances();
  static void clearInvalidRemoteModels();
  // Entries "<context name>|<model identifier>|<SHA-256>" of files
  // invalidated in this process.
  static std::set<std::string> invalidRemoteModels();
  // Removes the download files in the application's private temporary
  // directory that no pending record of the standard user defaults names:
  // what processes that ended during a download left. For start-up.
  static void removeDownloadFilesWithoutPendingRecords();

  // A GET of `url` with the headers, declared free of secrets so that it
  // follows redirects.
  static platform::http::Request URLRequestWithURL(
      const platform::foundation::Url& url, const std::map<std::string, std::string>& headers);

  // Whether `freeSpace` bytes leave room for a file of `size` bytes: false
  // when both are at least 1 and the free space is below five times the
  // size.
  static bool isDiskSpaceSufficient(int64_t size, int64_t freeSpace);

  // Whether a download failed with `error` because of the host: it could
  // not be reached, refused the request or did not serve the file's bytes.
  // Failures of this device (no space, a file that could not be written),
  // cancellations and requests refused before any transfer are not the
  // host's: waiting longer before the next attempt would not help them.
  static bool isHostFailure(const platform::foundation::Error& error);

  // The most bytes a download of a file of the expected `size` may bring:
  // the size and a small allowance (1% and 64 bytes). A longer body fails
  // the download before its digest is checked.
  static int64_t maxDownloadSizeForExpectedSize(int64_t size);

  // initWithRemoteModel:context:modelInfoRetriever: — a new hasher and
  // fetcher service, the shared preferences manager, the standard user
  // defaults and a download logger for the model and context.
  TLVModelDownloader(std::shared_ptr<TLVRemoteModel> remoteModel,
                     std::shared_ptr<TLVContext> context,
                     std::shared_ptr<TLVModelInfoRetrieverInterop> modelInfoRetriever);
  TLVModelDownloader(std::shared_ptr<TLVRemoteModel> remoteModel,
                     std::shared_ptr<TLVContext> context,
                     std::shared_ptr<TLVModelDownloadLogger> logger,
                     std::shared_ptr<TLVModelInfoRetrieverInterop> modelInfoRetriever,
                     std::shared_ptr<TLVModelHasher> hasher,
                     std::shared_ptr<TLVModelPreferencesManager> preferencesManager,
                     std::unique_ptr<platform::http::FetcherService> fetcherService,
                     std::shared_ptr<platform::foundation::UserDefaults> userDefaults);
  // Removes the pending record and stops the fetches in flight.
  ~TLVModelDownloader() override;

  TLVModelDownloader(const TLVModelDownloader&) = delete;
  TLVModelDownloader& operator=(const TLVModelDownloader&) = delete;

  // Starts a request and returns its progress object, which reaches its
  // total when the download has ended. The downloader must be owned by a
  // std::shared_ptr.
  std::shared_ptr<platform::foundation::Progress> downloadRemoteModelWithConditions(
      const std::shared_ptr<TLVModelDownloadConditions>& conditions);

  // The "downloaded_hash" record is not empty.
  bool isRemoteModelDownloaded();

  // Queued record changes. saveRemoteModelInfo records the info's hash as
  // downloaded and clears the pending record; invalidateDownloadedModelHash
  // forgets the installed hash and refuses it for the rest of the process;
  // removeDownloadedModelHash cancels a download in flight (its delegate
  // hears "Failed to download model because the request was canceled.") and
  // forgets the installed hash; saveIncompatibleRemoteModelInfo records the
  // file as incompatible with this application version.
  void saveRemoteModelInfo(std::shared_ptr<TLVRemoteModelInfo> modelInfo);
  void invalidateDownloadedModelHash();
  void removeDownloadedModelHash();
  void saveIncompatibleRemoteModelInfo(std::shared_ptr<TLVRemoteModelInfo> modelInfo,
                                       platform::foundation::ErrorPtr validationError);
  // Stops a fetch in flight, removing its file and the pending record; its
  // delegate hears "Failed to download model because the request was
  // canceled.". A file already handed to the delegate is left to it.
  void cancelDownloadInFlight();
  // Blocks until the queued requests and record changes have run. Must not
  // be called from the downloader's queues.
  void waitUntilAllOperationsAreFinished();

  // Direct record access; none or an empty hash removes the record.
  std::optional<std::string> downloadedModelHash();
  void saveDownloadedModelHash(const std::optional<std::string>& hash);
  std::optional<std::string> pendingModelHash();
  void savePendingModelHash(const std::optional<std::string>& hash);

  // "com.ostrand.sorbel.ml.cloud.<bundle id>.<context name>.<model id>.<name>".
  std::string modelDownloadKeyStringWithName(absl::string_view name) const;
  // The temporary file in the application's private temporary directory.
  platform::foundation::Url downloadedModelTempFileURL() const;
  // How error texts that may reach the user name the model, in place of the
  // temporary file's name ("model \"zqml_model__...\"").
  std::string modelDisplayName();
  void setModelDisplayName(std::string name);

  bool isExplicitDownload() const { return is_explicit_download_; }
  void setIsExplicitDownload(bool value) { is_explicit_download_ = value; }
  const std::shared_ptr<TLVRemoteModel>& remoteModel() const { return remote_model_; }
  const std::shared_ptr<TLVContext>& context() const { return context_; }
  std::shared_ptr<platform::foundation::Progress> progress();
  // Null installs a new progress object of one unit; progress objects of
  // the downloader cannot be cancelled.
  void setProgress(std::shared_ptr<platform::foundation::Progress> progress);
  std::optional<absl::Duration> maxRetryInterval();
  void setMaxRetryInterval(std::optional<absl::Duration> interval);
  std::shared_ptr<TLVModelDownloading> delegate();
  void setDelegate(const std::shared_ptr<TLVModelDownloading>& delegate);
  const std::shared_ptr<TLVModelInfoRetrieverInterop>& modelInfoRetriever() const {
    return model_info_retriever_;
  }
  const std::shared_ptr<TLVModelDownloadLogger>& downloadLogger() const { return download_logger_; }
  const std::shared_ptr<platform::dispatch::Queue>& downloaderDispatchQueue() const {
    return dispatch_queue_;
  }

  std::string Description() const override;

 private:
  struct Digest;

  std::shared_ptr<TLVModelDownloader> self();
  std::weak_ptr<TLVModelDownloader> weakSelf();
  void addBlockToDownloaderSerialQueue(platform::dispatch::Work block);

  // The steps of a request, on the dispatch queue.
  void didRetrieveModelInfo(std::shared_ptr<TLVRemoteModelInfo> modelInfo,
                            platform::foundation::ErrorPtr error,
                            std::shared_ptr<TLVModelDownloadConditions> conditions);
  void downloadModelIfNeededWithConditions(
      const std::shared_ptr<TLVModelDownloadConditions>& conditions,
      const std::shared_ptr<TLVRemoteModelInfo>& modelInfo);
  void beginModelDownloadWithURL(const platform::foundation::Url& url,
                                 const std::shared_ptr<TLVRemoteModelInfo>& modelInfo,
                                 const std::shared_ptr<TLVModelDownloadConditions>& conditions);
  void didFinishFetch(platform::http::FetchResult result, bool isFallback,
                      const std::shared_ptr<TLVRemoteModelInfo>& modelInfo,
                      const std::shared_ptr<TLVModelDownloadConditions>& conditions);
  void validateModelAtPath(const std::string& path,
                           const std::shared_ptr<TLVRemoteModelInfo>& modelInfo);
  // The digest of a file from the hasher, waiting for it on this thread.
  Digest digestOfFileAtPath(const std::string& path);

  void notifyModelDownloadCompleted(const std::optional<std::string>& modelPath,
                                    const std::shared_ptr<TLVRemoteModelInfo>& modelInfo,
                                    platform::foundation::ErrorPtr error);
  void markDownloadCompleteWithError(platform::foundation::ErrorPtr error);
  void postDownloadNotificationForRemoteModelWithError(platform::foundation::ErrorPtr error);
  platform::http::Configuration sessionConfigurationWithConditions(
      const TLVModelDownloadConditions& conditions, bool isFallbackDownloadURL) const;
  void cancelPendingDownload();
  bool isFetching();
  bool isModelInfoIncompatibleWithCurrentApp(const TLVRemoteModelInfo& modelInfo);
  bool isDiskSpaceAvailableToDownloadModelWithSize(int64_t size);
  static void removeItemIfExistsAtURL(const platform::foundation::Url& url);
  std::string invalidDownloadedModelInfoWithHash(const std::string& hash) const;
  // The private temporary directory, made (mode 0700) when missing; with
  // `error` set, a directory that cannot be made is reported there.
  std::string temporaryDirectory(platform::foundation::ErrorPtr* error = nullptr) const;

  std::atomic<bool> is_explicit_download_{false};
  const std::shared_ptr<TLVRemoteModel> remote_model_;
  const std::shared_ptr<TLVContext> context_;
  const std::string context_name_;
  const std::shared_ptr<TLVModelDownloadLogger> download_logger_;
  const std::shared_ptr<TLVModelInfoRetrieverInterop> model_info_retriever_;
  const std::shared_ptr<TLVModelHasher> hasher_;
  const std::shared_ptr<TLVModelPreferencesManager> preferences_manager_;
  const std::shared_ptr<platform::foundation::UserDefaults> user_defaults_;
  const std::shared_ptr<platform::dispatch::Queue> dispatch_queue_;
  const std::shared_ptr<platform::dispatch::Queue> hash_callback_queue_;
  platform::dispatch::OperationQueue operation_queue_;
  const std::unique_ptr<platform::http::FetcherService> fetcher_service_;

  absl::Mutex mu_;
  std::shared_ptr<platform::foundation::Progress> progress_ ABSL_GUARDED_BY(mu_);
  std::optional<absl::Duration> max_retry_interval_ ABSL_GUARDED_BY(mu_);
  std::weak_ptr<TLVModelDownloading> delegate_ ABSL_GUARDED_BY(mu_);
  std::shared_ptr<platform::http::Fetcher> current_download_fetcher_ ABSL_GUARDED_BY(mu_);
  // The hash of the file handed to the delegate until the delegate reports
  // its outcome: a request for it starts no second download meanwhile.
  std::optional<std::string> installing_hash_ ABSL_GUARDED_BY(mu_);
  std::optional<std::string> model_display_name_ ABSL_GUARDED_BY(mu_);
  // The conditions of a request that came meanwhile; it is made again when
  // the install ends canceled, which answers only the requests before it.
  std::shared_ptr<TLVModelDownloadConditions> joined_conditions_ ABSL_GUARDED_BY(mu_);

  // Serialises the changes of this downloader's records (and the reads that
  // decide one); plain reads of one record do not take it.
  absl::Mutex records_mu_;
};

#endif  // TOLVA_SDK_DOWNLOADS_TLV_MODEL_DOWNLOADER_H_

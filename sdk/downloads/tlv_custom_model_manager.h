// Custom models: a model file that an application downloads from the model
// host (a custom remote model), kept by version with its labels and
// manifest under the application-support directory:
//
//   com.ostrand.tolva.custommodel/<context name>/<model name>/modelV0/model.tflite
//                                                             modelV0/labels.txt
//                                                             modelV0/manifest.json
//                                                             modelV1/...   (newer, used
//                                                                            after a restart)
//
// Context and model names become path components, so names that are not a
// single plain component ("", ".", "..", anything with "/" or NUL) are
// refused. A version directory is staged completely beside its slot and
// swapped into place, so a failed write or move never loses the version
// that was there.
//
// The manager registers itself with the component container for
// TLVCustomModelManagerInterop, so the model manager hands it custom remote
// models; their downloads ask the model-information retriever that the
// context's container holds (TLVModelInfoRetrieverInterop). Without one,
// every call that needs a download record fails as a missing component
// does (logged; false, no progress or the error) and changes nothing.
//
//   auto manager = TLVModelManager::modelManager();
//   auto model = std::make_shared<TLVCustomRemoteModel>(TLVRemoteModelSource("birds"));
//   manager->downloadModel(model, std::make_shared<TLVModelDownloadConditions>());
//   auto custom = TLVContext::defaultContext()->container().instanceFor<TLVCustomModelManager>(
//       &TLVCustomModelManagerInterop::kProtocol);
//   custom->loadRemoteModel(model, [](auto path, auto manifest, ErrorPtr error) { ... });
#ifndef TOLVA_SDK_DOWNLOADS_TLV_CUSTOM_MODEL_MANAGER_H_
#define TOLVA_SDK_DOWNLOADS_TLV_CUSTOM_MODEL_MANAGER_H_

#include <memory>
#include <optional>
#include <string>

#include "absl/functional/any_invocable.h"
#include "absl/strings/string_view.h"
#include "platform/dispatch/operation_queue.h"
#include "platform/foundation/error.h"
#include "platform/foundation/object.h"
#include "platform/foundation/progress.h"
#include "platform/foundation/url.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_model_manager_interop.h"
#include "sdk/core/tlv_remote_model.h"
#include "sdk/core/tlv_remote_model_source.h"
#include "sdk/downloads/tlv_model_downloader.h"
#include "sdk/downloads/tlv_model_manifest.h"
#include "sdk/events/tlv_analytics_logging.h"

inline constexpr char TLVCustomModelRootDirectoryName[] = "com.ostrand.tolva.custommodel";

// A remote model served by the custom model manager.
class TLVCustomRemoteModel : public TLVRemoteModel {
 public:
  explicit TLVCustomRemoteModel(const TLVRemoteModelSource& source)
      : TLVRemoteModel(source.modelName(), &TLVCustomModelManagerInterop::kProtocol) {}
};

// A model file bundled with the application, optionally with a manifest.
class TLVLocalModel : public platform::foundation::Object {
 public:
  explicit TLVLocalModel(std::string path, std::string manifestPath = "");
  // Reads the manifest; null (the error is not passed on) when it cannot be
  // read. The model path is the manifest's.
  static std::shared_ptr<TLVLocalModel> initWithManifestPath(const std::string& manifestPath);

  const std::string& path() const { return path_; }
  const std::string& manifestPath() const { return manifest_path_; }
  const std::shared_ptr<TLVModelLoggingOptions>& loggingProtoOptions() const {
    return logging_options_;
  }

  // "manifestPath: <path>" when there is a manifest, else "path: <path>".
  std::string Description() const override;
  bool isEqual(const TLVLocalModel& other) const;
  size_t hash() const;

 private:
  const std::string path_;
  const std::string manifest_path_;
  const std::shared_ptr<TLVModelLoggingOptions> logging_options_;
};

class TLVCustomModelManager : public platform::foundation::Object,
                              public TLVCustomModelManagerInterop,
                              public TLVModelDownloading {
 public:
  static constexpr char kSdkVersion[] = "13.0.0";
  static constexpr char kFileIOQueueName[] = "com.ostrand.tolva.custommodelmanager.fileio";
  static constexpr char kModelFileName[] = "model.tflite";
  static constexpr char kLabelsFileName[] = "labels.txt";
  static constexpr char kManifestFileName[] = "manifest.json";

  // Callback of a resolution: the model file's path or a manifest, or an
  // error.
  using LoadBlock =
      absl::AnyInvocable<void(std::optional<std::string> modelPath,
                              std::shared_ptr<TLVModelManifest> manifest,
                              platform::foundation::ErrorPtr error)>;

  // Whether `name` can name a directory: one path component that the
  // package-name rule of file/package_dir.h accepts.
  static bool isValidPathComponent(absl::string_view name);

  static platform::foundation::Url customRootDirectoryURL();
  // root / context name; none for a name that is not a plain component.
  static std::optional<platform::foundation::Url> remoteModelsDirectoryURLForContextWithName(
      absl::string_view contextName);
  static bool createRemoteModelsRootDirectoryWithError(platform::foundation::ErrorPtr* error);
  // Reads the manifest at `path` (its directory holds the files it names);
  // null with the error when it cannot be read.
  static std::shared_ptr<TLVModelManifest> modelManifestFromPath(
      const std::string& path, platform::foundation::ErrorPtr* error);
  // The one queue that runs all custom-model file work, in order.
  static platform::dispatch::OperationQueue& fileIOQueue();
  static void addBlockToFileIOQueue(platform::dispatch::Work block);

  // initWithContext: — the usage events go to the context's logger of SDK
  // version "13.0.0" and logger type 6.
  explicit TLVCustomModelManager(const std::shared_ptr<TLVContext>& context);
  // initWithContext:logger: — the context is held weakly; a null logger
  // logs nothing. The first manager of the process promotes the waiting
  // versions (cleanUpRemoteModelsDirectory).
  TLVCustomModelManager(const std::shared_ptr<TLVContext>& context,
                        std::shared_ptr<TLVAnalyticsLogging> logger);

  // root / context name / model name; none when either name is refused.
  std::optional<platform::foundation::Url> directoryURLForRemoteModel(const TLVRemoteModel& model);
  std::optional<platform::foundation::Url> directoryURLForRemoteModel(const TLVRemoteModel& model,
                                                                      unsigned long version);
  // "model.tflite", "manifest.json" and "labels.txt" of a version slot.
  std::optional<platform::foundation::Url> modelFileURLForRemoteModel(const TLVRemoteModel& model,
                                                                      unsigned long version);
  std::optional<platform::foundation::Url> manifestFileURLForRemoteModel(
      const TLVRemoteModel& model, unsigned long version);
  std::optional<platform::foundation::Url> labelsFileURLForRemoteModel(const TLVRemoteModel& model,
                                                                       unsigned long version);

  // The files of slot "modelV0" when reachable; otherwise none, and a
  // recorded download is forgotten.
  std::optional<std::string> modelPathForRemoteModel(const std::shared_ptr<TLVRemoteModel>& model);
  std::optional<std::string> manifestPathForRemoteModel(
      const std::shared_ptr<TLVRemoteModel>& model);

  // The downloader's record; usage event 251.
  bool isModelDownloaded(const std::shared_ptr<TLVRemoteModel>& model) override;
  // The downloader's progress.
  std::shared_ptr<platform::foundation::Progress> downloadModel(
      const std::shared_ptr<TLVRemoteModel>& model,
      const std::shared_ptr<TLVModelDownloadConditions>& conditions) override;
  // Removes every version slot and the download record; usage event 252.
  void deleteDownloadedModel(const std::shared_ptr<TLVRemoteModel>& model,
                             TLVErrorCompletion completion) override;
  // Removes slot "modelV0" and invalidates the download record, so that the
  // next download replaces the model.
  void invalidateDownloadedRemoteModel(const std::shared_ptr<TLVRemoteModel>& model);

  // Resolves the model to load, on the file-work queue: the downloaded
  // remote model's slot 0 wins over the local model.
  void loadLocalModel(const std::shared_ptr<TLVLocalModel>& localModel,
                      const std::shared_ptr<TLVRemoteModel>& remoteModel, LoadBlock block);
  void loadRemoteModel(const std::shared_ptr<TLVRemoteModel>& model, LoadBlock block) {
    loadLocalModel(nullptr, model, std::move(block));
  }

  void modelDownloaderDidCompleteDownload(const std::shared_ptr<TLVModelDownloader>& downloader,
                                          const std::optional<std::string>& modelPath,
                                          const std::shared_ptr<TLVRemoteModelInfo>& modelInfo,
                                          platform::foundation::ErrorPtr error,
                                          TLVModelDownloading::Completion completion) override;

  // Promotes every waiting "modelV1" to "modelV0", on the file-work queue.
  void cleanUpRemoteModelsDirectory();

  // The model's downloader with this manager as delegate and the context's
  // model-information retriever. Without a retriever: null, the missing
  // component logged and its error in `*error` (when given).
  std::shared_ptr<TLVModelDownloader> downloaderForRemoteModel(
      const std::shared_ptr<TLVRemoteModel>& model,
      platform::foundation::ErrorPtr* error = nullptr);

 private:
  std::optional<platform::foundation::Url> slotFileURLForRemoteModel(const TLVRemoteModel& model,
                                                                     unsigned long version,
                                                                     const char* name);
  // The slot-0 file `name` when reachable; otherwise none, and a recorded
  // download is forgotten.
  std::optional<std::string> reachableSlotFileForRemoteModel(
      const std::shared_ptr<TLVRemoteModel>& model, const char* name);
  void logEvent(platform::usage_log::SdkLogEvent event, platform::usage_log::EventName name);

  // Stages the file (with its labels and manifest) and swaps it into the
  // free slot; the slot number, or none.
  std::optional<unsigned long> installDownloadedFile(const std::shared_ptr<TLVRemoteModel>& model,
                                                     const std::string& path,
                                                     const TLVRemoteModelInfo& info,
                                                     platform::foundation::ErrorPtr* error);

  const std::weak_ptr<TLVContext> context_;
  const std::string context_name_;
  const std::shared_ptr<TLVAnalyticsLogging> logger_;
};

#endif  // TOLVA_SDK_DOWNLOADS_TLV_CUSTOM_MODEL_MANAGER_H_

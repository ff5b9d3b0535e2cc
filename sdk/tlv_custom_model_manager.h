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
//   auto manager = std::make_shared<TLVCustomModelManager>(context, retriever);
//   manager->downloadModel(model, conditions);
#ifndef TOLVA_SDK_TLV_CUSTOM_MODEL_MANAGER_H_
#define TOLVA_SDK_TLV_CUSTOM_MODEL_MANAGER_H_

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
#include "sdk/tlv_context.h"
#include "sdk/tlv_model_downloader.h"
#include "sdk/tlv_model_manager_interop.h"
#include "sdk/tlv_model_manifest.h"
#include "sdk/tlv_remote_model.h"
#include "sdk/tlv_remote_model_source.h"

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
  // The one queue that runs all custom-model file work, in order.
  static platform::dispatch::OperationQueue& fileIOQueue();
  static void addBlockToFileIOQueue(platform::dispatch::Work block);

  // `modelInfoRetriever` answers the downloads; without one no download
  // can start.
  TLVCustomModelManager(const std::shared_ptr<TLVContext>& context,
                        std::shared_ptr<TLVModelInfoRetrieverInterop> modelInfoRetriever);

  // root / context name / model name; none when either name is refused.
  std::optional<platform::foundation::Url> directoryURLForRemoteModel(const TLVRemoteModel& model);
  std::optional<platform::foundation::Url> directoryURLForRemoteModel(const TLVRemoteModel& model,
                                                                      unsigned long version);

  // The files of slot "modelV0" when reachable; otherwise none, and a
  // recorded download is forgotten.
  std::optional<std::string> modelPathForRemoteModel(const std::shared_ptr<TLVRemoteModel>& model);
  std::optional<std::string> manifestPathForRemoteModel(
      const std::shared_ptr<TLVRemoteModel>& model);

  bool isModelDownloaded(const std::shared_ptr<TLVRemoteModel>& model) override;
  std::shared_ptr<platform::foundation::Progress> downloadModel(
      const std::shared_ptr<TLVRemoteModel>& model,
      const std::shared_ptr<TLVModelDownloadConditions>& conditions) override;
  void deleteDownloadedModel(const std::shared_ptr<TLVRemoteModel>& model,
                             TLVErrorCompletion completion) override;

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

  // The model's downloader with this manager as delegate; null without a
  // retriever.
  std::shared_ptr<TLVModelDownloader> downloaderForRemoteModel(
      const std::shared_ptr<TLVRemoteModel>& model);

 private:
  // Stages the file (with its labels and manifest) and swaps it into the
  // free slot; the slot number, or none.
  std::optional<unsigned long> installDownloadedFile(const std::shared_ptr<TLVRemoteModel>& model,
                                                     const std::string& path,
                                                     const TLVRemoteModelInfo& info,
                                                     platform::foundation::ErrorPtr* error);

  const std::weak_ptr<TLVContext> context_;
  const std::string context_name_;
  const std::shared_ptr<TLVModelInfoRetrieverInterop> model_info_retriever_;
};

#endif  // TOLVA_SDK_TLV_CUSTOM_MODEL_MANAGER_H_

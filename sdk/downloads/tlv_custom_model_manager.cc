/*
 * Stores custom models on disk and finds, loads, invalidates and deletes them. A model's directory
 * lies under its context's name and has up to two slots: modelV0 is the one read, and modelV1
 * holds a newer version until the first manager of a later process moves it over modelV0. A
 * finished download arrives in modelDownloaderDidCompleteDownload, is installed on a serial file
 * queue shared by the managers of the process, and is then recorded on main. Loading prefers a
 * remote model to a local one, and a manifest to a bare model file.
 */
#include "sdk/downloads/tlv_custom_model_manager.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/synchronization/mutex.h"
#include "file/package_dir.h"
#include "nlohmann/json.hpp"
#include "platform/foundation/file_manager.h"
#include "platform/usage_log/sdk_log_event.pb.h"
#include "sdk/core/tlv_component_container.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/files/tlv_file_manager.h"
#include "sdk/core/tlv_log.h"
#include "sdk/core/tlv_remote_model_info.h"
#include "sdk/core/tlv_safe_dispatch.h"
#include "sdk/core/tlv_utilities.h"
#include "sdk/downloads/tlv_model_info_retriever_interop.h"
#include "sdk/events/tlv_analytics_logger.h"

using platform::foundation::ErrorPtr;
using platform::foundation::Url;

namespace {

namespace fs = std::filesystem;

// A null error prints as the placeholder, so log calls can pass on whatever they hold without
// testing it.
std::string Describe(const ErrorPtr& error) {
  return error != nullptr ? error->LocalizedDescription() : kTLVNullDescription;
}

// Constant initialisation makes the mutex usable even by a manager built while other files' static
// objects are still being initialised.
absl::Mutex cleanup_mu(absl::kConstInit);
// Cleared by the first manager built in the process, so waiting versions are moved in once per
// process and not whenever a manager is created.
bool cleanup_pending ABSL_GUARDED_BY(cleanup_mu) = true;

// The manager names no model type: the enumeration's zero value.
constexpr TLVModelType kNoModelType{};

// Custom remote models reach their manager through the model manager's
// look-up by protocol.
const bool kRegistered = TLVComponentContainer::registerAsComponentRegistrant([] {
  // Registration is a side effect of initialising kRegistered, so it takes place only if this
  // object file is part of the link.
  return std::vector<TLVComponent>{
      {&TLVCustomModelManagerInterop::kProtocol, TLVInstantiationTiming::kLazy,
       [](TLVComponentContainer& container,
          bool* is_cacheable) -> std::shared_ptr<platform::foundation::Object> {
         *is_cacheable = true;
         return std::make_shared<TLVCustomModelManager>(container.context());
       }}};
});

}  // namespace

bool TLVCustomModelManager::isValidPathComponent(absl::string_view name) {
  // The name becomes a single directory level, so a slash is refused on top of the package-name
  // check: "a/b" would otherwise reach one level deeper.
  return file::CheckPackageName(name).ok() && name.find('/') == absl::string_view::npos;
}

Url TLVCustomModelManager::customRootDirectoryURL() {
  return Url::FileUrl(absl::StrCat(TLVFileManager::applicationSupportDirectoryURL().path(), "/",
                                   TLVCustomModelRootDirectoryName));
}

std::optional<Url> TLVCustomModelManager::remoteModelsDirectoryURLForContextWithName(
    absl::string_view contextName) {
  // The check has to come before the name is joined to the root, because the joined path is later
  // used for moving and deleting.
  if (!isValidPathComponent(contextName)) return std::nullopt;
  return Url::FileUrl(absl::StrCat(customRootDirectoryURL().path(), "/", contextName));
}

bool TLVCustomModelManager::createRemoteModelsRootDirectoryWithError(ErrorPtr* error) {
  const std::string root = customRootDirectoryURL().path();
  std::error_code ec;
  fs::create_directories(root, ec);
  // The error code decides, not the return value: create_directories returns false without an
  // error when the directory already exists.
  if (ec) {
    tlv_saveMLError(13, absl::StrCat("Could not create ", root, ": ", ec.message()), error);
    return false;
  }
  // The attribute is set on each call, also for a root that was there before, and a failure to set
  // it counts as a failure of the whole step.
  return TLVFileManager::addSkipBackupAttributeToDirectoryAtURL(Url::FileUrl(root), error);
}

platform::dispatch::OperationQueue& TLVCustomModelManager::fileIOQueue() {
  // Allocated once and not destroyed, so a block still queued at process exit does not meet a dead
  // queue. Because the queue is serial and shared, file work of different managers does not
  // overlap.
  static auto* queue = new platform::dispatch::OperationQueue(
      kFileIOQueueName, platform::dispatch::NewSerialQueue(kFileIOQueueName));
  return *queue;
}

void TLVCustomModelManager::addBlockToFileIOQueue(platform::dispatch::Work block) {
  fileIOQueue().AddOperation(std::move(block));
}

std::shared_ptr<TLVModelManifest> TLVCustomModelManager::modelManifestFromPath(
    const std::string& path, ErrorPtr* error) {
  // The manifest reader takes directory and file name apart: "/m/a/x.json" is passed as "/m/a" and
  // "x.json".
  const fs::path manifest(path);
  return TLVModelManifest::initWithModelType(kNoModelType, manifest.parent_path().string(),
                                             manifest.filename().string(), error);
}

// Without a context there is no logger either; logEvent() then drops its events.
TLVCustomModelManager::TLVCustomModelManager(const std::shared_ptr<TLVContext>& context)
    : TLVCustomModelManager(context, context == nullptr
                                         ? nullptr
                                         : TLVAnalyticsLogger::statsLoggerForContext(
                                               context, kSdkVersion, TLVLoggerTypeVision)) {}

// The context name is copied here, so paths can still be built after the context itself has gone.
// Getting a downloader does need the live context.
TLVCustomModelManager::TLVCustomModelManager(const std::shared_ptr<TLVContext>& context,
                                             std::shared_ptr<TLVAnalyticsLogging> logger)
    : context_(context),
      context_name_(context != nullptr ? context->name() : ""),
      logger_(std::move(logger)) {
  bool first;
  {
    // Reading and clearing the flag under one lock keeps two constructors running at once from
    // both seeing true.
    absl::MutexLock lock(&cleanup_mu);
    first = cleanup_pending;
    cleanup_pending = false;
  }
  // Runs outside the lock. The queued block captures nothing of this object, which matters because
  // shared_from_this() cannot be used until construction has finished.
  if (first) cleanUpRemoteModelsDirectory();
}

// The directory that holds both slots of a model. There is no value when either the context name
// or the model name fails the path check, and the helpers built on this one pass that on.
std::optional<Url> TLVCustomModelManager::directoryURLForRemoteModel(const TLVRemoteModel& model) {
  std::optional<Url> context_dir = remoteModelsDirectoryURLForContextWithName(context_name_);
  if (!context_dir.has_value() || !isValidPathComponent(model.name())) return std::nullopt;
  return Url::FileUrl(absl::StrCat(context_dir->path(), "/", model.name()));
}

std::optional<Url> TLVCustomModelManager::directoryURLForRemoteModel(const TLVRemoteModel& model,
                                                                     unsigned long version) {
  std::optional<Url> dir = directoryURLForRemoteModel(model);
  if (!dir.has_value()) return std::nullopt;
  // With context "app", model "m" and version 1 the path ends in "/app/m/modelV1".
  return Url::FileUrl(absl::StrCat(dir->path(), "/modelV", version));
}

std::optional<Url> TLVCustomModelManager::slotFileURLForRemoteModel(const TLVRemoteModel& model,
                                                                    unsigned long version,
                                                                    const char* name) {
  std::optional<Url> slot = directoryURLForRemoteModel(model, version);
  if (!slot.has_value()) return std::nullopt;
  return Url::FileUrl(absl::StrCat(slot->path(), "/", name));
}

std::optional<Url> TLVCustomModelManager::modelFileURLForRemoteModel(const TLVRemoteModel& model,
                                                                     unsigned long version) {
  return slotFileURLForRemoteModel(model, version, kModelFileName);
}

std::optional<Url> TLVCustomModelManager::manifestFileURLForRemoteModel(const TLVRemoteModel& model,
                                                                        unsigned long version) {
  return slotFileURLForRemoteModel(model, version, kManifestFileName);
}

std::optional<Url> TLVCustomModelManager::labelsFileURLForRemoteModel(const TLVRemoteModel& model,
                                                                      unsigned long version) {
  return slotFileURLForRemoteModel(model, version, kLabelsFileName);
}

// Null means that the context has gone or that its container offers no model info retriever; both
// are reported as the same missing component. Callers must test for null before they use the
// result.
std::shared_ptr<TLVModelDownloader> TLVCustomModelManager::downloaderForRemoteModel(
    const std::shared_ptr<TLVRemoteModel>& model, ErrorPtr* error) {
  std::shared_ptr<TLVContext> context = context_.lock();
  std::shared_ptr<TLVModelInfoRetrieverInterop> retriever =
      context == nullptr ? nullptr
                         : context->container().instanceFor<TLVModelInfoRetrieverInterop>();
  // The log line is written for each failed request, while the error is filled in just for callers
  // that passed a place for it.
  if (retriever == nullptr) {
    TLVLog(TLVLogLevelError, 27025,
           "TolvaLinkSorbelMissing: Missing LinkSorbel SDK. To use Sorbel-hosted custom remote "
           "models, please include Tolva Kit LinkSorbel SDK.");
    if (error != nullptr) {
      *error = TLVMissingComponentError(&TLVModelInfoRetrieverInterop::kProtocol);
    }
    return nullptr;
  }
  auto downloader = TLVModelDownloader::downloaderForRemoteModel(model, context, retriever);
  // Makes this manager the receiver of the finished download. shared_from_this() requires that the
  // manager is owned by a shared_ptr, so one created on the stack cannot be used here.
  downloader->setDelegate(std::dynamic_pointer_cast<TLVCustomModelManager>(shared_from_this()));
  return downloader;
}

void TLVCustomModelManager::logEvent(platform::usage_log::SdkLogEvent event,
                                     platform::usage_log::EventName name) {
  if (logger_ != nullptr) logger_->logEvent(std::move(event), name);
}

std::optional<std::string> TLVCustomModelManager::reachableSlotFileForRemoteModel(
    const std::shared_ptr<TLVRemoteModel>& model, const char* name) {
  // Slot 0 is the one looked at, so a newer version waiting in modelV1 is not handed out before it
  // has been moved.
  std::optional<Url> file = slotFileURLForRemoteModel(*model, 0, name);
  if (file.has_value() && TLVFileManager::isFileReachableAtURL(*file)) return file->path();
  auto downloader = downloaderForRemoteModel(model);
  if (downloader != nullptr && downloader->isRemoteModelDownloaded()) {
    downloader->removeDownloadedModelHash();
  }
  return std::nullopt;
}

std::optional<std::string> TLVCustomModelManager::modelPathForRemoteModel(
    const std::shared_ptr<TLVRemoteModel>& model) {
  return reachableSlotFileForRemoteModel(model, kModelFileName);
}

std::optional<std::string> TLVCustomModelManager::manifestPathForRemoteModel(
    const std::shared_ptr<TLVRemoteModel>& model) {
  return reachableSlotFileForRemoteModel(model, kManifestFileName);
}

// Asks the downloader and does not look at the slot itself. When no downloader can be had the
// answer is false and no event is logged.
bool TLVCustomModelManager::isModelDownloaded(const std::shared_ptr<TLVRemoteModel>& model) {
  auto downloader = downloaderForRemoteModel(model);
  if (downloader == nullptr) return false;
  const bool downloaded = downloader->isRemoteModelDownloaded();
  logEvent(TLVIsModelDownloadedLogEvent(platform::usage_log::CUSTOM, downloaded),
           platform::usage_log::REMOTE_MODEL_IS_DOWNLOADED);
  return downloaded;
}

// Returns null when no downloader is available. Otherwise the returned progress covers the
// transfer, and the file is installed later, when the downloader calls
// modelDownloaderDidCompleteDownload.
std::shared_ptr<platform::foundation::Progress> TLVCustomModelManager::downloadModel(
    const std::shared_ptr<TLVRemoteModel>& model,
    const std::shared_ptr<TLVModelDownloadConditions>& conditions) {
  auto downloader = downloaderForRemoteModel(model);
  if (downloader == nullptr) return nullptr;
  return downloader->downloadRemoteModelWithConditions(conditions);
}

// Removes the model's files on the file queue first and its download record on main afterwards.
// The queued work holds the manager weakly, so a pending deletion does not keep it alive.
void TLVCustomModelManager::deleteDownloadedModel(const std::shared_ptr<TLVRemoteModel>& model,
                                                  TLVErrorCompletion completion) {
  std::weak_ptr<TLVCustomModelManager> weak =
      std::dynamic_pointer_cast<TLVCustomModelManager>(shared_from_this());
  // Without a download record to remove, nothing is removed.
  ErrorPtr missing;
  // Fetched before anything is queued, so a missing component is found at once and no file is
  // touched. The block below then keeps the downloader alive.
  std::shared_ptr<TLVModelDownloader> downloader = downloaderForRemoteModel(model, &missing);
  if (downloader == nullptr) {
    TLVSafeDispatchOnMain([weak, missing, completion = std::move(completion)]() mutable {
      if (auto self = weak.lock()) {
        self->logEvent(TLVDeleteModelLogEvent(platform::usage_log::CUSTOM, false),
                       platform::usage_log::REMOTE_MODEL_DELETE_ON_DEVICE);
      }
      if (completion) completion(missing);
    });
    return;
  }
  addBlockToFileIOQueue([weak, model, downloader, completion = std::move(completion)]() mutable {
    auto self = weak.lock();
    if (self == nullptr) {
      TLVLog(TLVLogLevelWarning, 27004,
             "Failed to delete the downloaded custom remote model because self is nil.");
      return;
    }
    ErrorPtr error;
    // The overload without a version gives the whole model directory, so a version waiting in
    // modelV1 is deleted together with the one in use.
    std::optional<Url> dir = self->directoryURLForRemoteModel(*model);
    // A name that fails the path check has no directory; the deletion then ends with an
    // invalid-argument error and leaves the disk alone.
    if (!dir.has_value()) {
      error = tlv_invalidArgumentMLErrorWithDescription(
          absl::StrCat("Invalid custom model name: ", model->name()));
    } else {
      TLVFileManager::removeItemIfExistsAtURL(*dir, &error);
    }
    if (error != nullptr) {
      TLVLog(TLVLogLevelError, 27005, "Failed to delete the downloaded custom remote model (%s), error: %s",
             model->Description(), Describe(error));
    }
    // From here the manager is captured strongly, so it lives until the record is updated and the
    // event logged.
    TLVSafeDispatchOnMain([self, downloader, error, completion = std::move(completion)]() mutable {
      // The record goes only after the files were removed. If the removal failed it stays, since
      // files may still be there.
      if (error == nullptr) downloader->removeDownloadedModelHash();
      self->logEvent(TLVDeleteModelLogEvent(platform::usage_log::CUSTOM, error == nullptr),
                     platform::usage_log::REMOTE_MODEL_DELETE_ON_DEVICE);
      if (completion) completion(error);
    });
  });
}

// Unlike a deletion, this removes just modelV0 and leaves modelV1 in place. The download record is
// marked invalid instead of being removed, and the caller gets no result.
void TLVCustomModelManager::invalidateDownloadedRemoteModel(
    const std::shared_ptr<TLVRemoteModel>& model) {
  std::shared_ptr<TLVModelDownloader> downloader = downloaderForRemoteModel(model);
  if (downloader == nullptr) return;
  std::weak_ptr<TLVCustomModelManager> weak =
      std::dynamic_pointer_cast<TLVCustomModelManager>(shared_from_this());
  addBlockToFileIOQueue([weak, model, downloader] {
    auto self = weak.lock();
    if (self == nullptr) {
      TLVLog(TLVLogLevelWarning, 27021,
             "Failed to invalidate the downloaded custom remote model because self is nil.");
      return;
    }
    std::optional<Url> slot = self->directoryURLForRemoteModel(*model, 0);
    // A slot that is not there is no failure: the removal is skipped and the record is still
    // invalidated below.
    if (slot.has_value() && TLVFileManager::isFileReachableAtURL(*slot)) {
      ErrorPtr error;
      if (!TLVFileManager::removeItemIfExistsAtURL(*slot, &error)) {
        TLVLog(TLVLogLevelError, 27024,
               "Failed to remove the custom remote model directory %s, error: %s", slot->path(),
               Describe(error));
        // Leaving here keeps the record unchanged while the directory could not be removed.
        return;
      }
      TLVLog(TLVLogLevelDebug, 27023, "Invalidated the custom remote model at %s.", slot->path());
    }
    TLVSafeDispatchOnMain([downloader] { downloader->invalidateDownloadedModelHash(); });
  });
}

TLVLocalModel::TLVLocalModel(std::string path, std::string manifestPath)
    : path_(std::move(path)),
      manifest_path_(std::move(manifestPath)),
      logging_options_(std::make_shared<TLVModelLoggingOptions>()) {
  // The members are read and not the parameters, which were moved from above. The model path is
  // the preferred name, and the manifest path stands in when it is empty.
  logging_options_->name = path_.empty() ? manifest_path_ : path_;
  logging_options_->source = TLVModelLoggingOptions::kSourceLocal;
  logging_options_->isManifestModel = !manifest_path_.empty();
}

// Reads the manifest once to learn the model's path, and returns null if that fails; the reason is
// not passed on. The result carries both paths, so loadLocalModel() goes through the manifest
// again.
std::shared_ptr<TLVLocalModel> TLVLocalModel::initWithManifestPath(const std::string& manifestPath) {
  ErrorPtr error;
  auto manifest = TLVCustomModelManager::modelManifestFromPath(manifestPath, &error);
  if (manifest == nullptr) return nullptr;
  return std::make_shared<TLVLocalModel>(manifest->modelPath(), manifestPath);
}

std::string TLVLocalModel::Description() const {
  return manifest_path_.empty() ? absl::StrCat("path: ", path_)
                                : absl::StrCat("manifestPath: ", manifest_path_);
}

bool TLVLocalModel::isEqual(const TLVLocalModel& other) const {
  // Both paths count: a model given by its bare path differs from one that has the same path and a
  // manifest. The logging options are left out.
  return path_ == other.path_ && manifest_path_ == other.manifest_path_;
}

size_t TLVLocalModel::hash() const {
  // Built from the same two fields as isEqual(), so equal models have equal hashes. A field added
  // to one must be added to the other.
  return std::hash<std::string>()(path_) ^ std::hash<std::string>()(manifest_path_) ^ 0x0F0F0F0F;
}

// Tries the remote manifest, the remote model file, the local manifest and the local path, in that
// order, and calls the block once with the first hit or an error. Either model may be null. The
// block runs on the file queue, not on main, so slow work in it holds up installs and deletions;
// it is called without a null test.
void TLVCustomModelManager::loadLocalModel(const std::shared_ptr<TLVLocalModel>& localModel,
                                           const std::shared_ptr<TLVRemoteModel>& remoteModel,
                                           LoadBlock block) {
  std::weak_ptr<TLVCustomModelManager> weak =
      std::dynamic_pointer_cast<TLVCustomModelManager>(shared_from_this());
  addBlockToFileIOQueue([weak, model = remoteModel, localModel,
                         block = std::move(block)]() mutable {
    auto self = weak.lock();
    if (self == nullptr) {
      // The caller still gets its answer when the manager has gone before the block's turn.
      block(std::nullopt, nullptr,
            tlv_mlErrorWithCode(2, "Failed to get the custom model file path because self is nil."));
      return;
    }
    if (model != nullptr) {
      // The manifest comes first because a version installed with labels has both files, and the
      // bare model path would leave the labels out.
      if (std::optional<std::string> manifest = self->manifestPathForRemoteModel(model)) {
        TLVLog(TLVLogLevelDebug, 27000, "Using custom remote model with manifest.");
        ErrorPtr error;
        auto read = TLVCustomModelManager::modelManifestFromPath(*manifest, &error);
        // A manifest that is present but cannot be read ends the search: the block gets a null
        // manifest with the error, and neither the bare file nor the local model is tried.
        block(std::nullopt, read, error);
        return;
      }
      if (std::optional<std::string> path = self->modelPathForRemoteModel(model)) {
        TLVLog(TLVLogLevelDebug, 27001, "Using custom remote model without manifest.");
        block(path, nullptr, nullptr);
        return;
      }
    }
    // A model from initWithManifestPath() has both paths set, so this test has to stand before the
    // one for the bare path.
    if (localModel != nullptr && !localModel->manifestPath().empty()) {
      TLVLog(TLVLogLevelDebug, 27002, "Using custom local model with manifest.");
      ErrorPtr error;
      auto read = TLVCustomModelManager::modelManifestFromPath(localModel->manifestPath(), &error);
      block(std::nullopt, read, error);
      return;
    }
    if (localModel != nullptr && !localModel->path().empty()) {
      TLVLog(TLVLogLevelDebug, 27003, "Using custom local model without manifest.");
      block(localModel->path(), nullptr, nullptr);
      return;
    }
    // When both models were given, the message names the remote one.
    const std::string description = model != nullptr        ? model->Description()
                                    : localModel != nullptr ? localModel->Description()
                                                            : kTLVNullDescription;
    block(std::nullopt, nullptr,
          tlv_mlErrorWithCode(
              2, absl::StrCat("Failed to load the custom model as no valid models currently exist on "
                              "the device for the given model: ",
                              description,
                              ". Please make sure to download the custom remote model first or "
                              "bundle a valid custom local model before running the inference.")));
  });
}

// Puts a downloaded file into a slot and returns the slot's number, or no value with the error
// filled in. It changes the model's directory, so it belongs on the file queue. The error passed
// in should start out null, because fail() does not replace one that is already set.
std::optional<unsigned long> TLVCustomModelManager::installDownloadedFile(
    const std::shared_ptr<TLVRemoteModel>& model, const std::string& path,
    const TLVRemoteModelInfo& info, ErrorPtr* error) {
  // Settles whether both names are usable before any file is touched. The slot look-ups below
  // dereference their results without a test and rely on this.
  std::optional<Url> model_dir = directoryURLForRemoteModel(*model);
  if (!model_dir.has_value()) {
    tlv_saveInvalidArgumentMLErrorWithDescription(
        absl::StrCat("Invalid custom model name: ", model->name()), error);
    return std::nullopt;
  }
  if (!createRemoteModelsRootDirectoryWithError(error)) {
    TLVLog(TLVLogLevelError, 27014,
           "Failed to create the custom remote model's root directory for storing the model file at "
           "URL: %s, error: %s",
           model_dir->path(), Describe(error != nullptr ? *error : nullptr));
    return std::nullopt;
  }
  // A version in modelV0 may be in use by this process, so the new one goes to modelV1. First
  // download: modelV0 is absent and the version is 0. Second and third download in the same
  // process: the version is 1, and the third takes the place of the second.
  const unsigned long version =
      TLVFileManager::isFileReachableAtURL(*directoryURLForRemoteModel(*model, 0)) ? 1 : 0;
  const Url slot = *directoryURLForRemoteModel(*model, version);

  // Build the whole version beside its slot, then swap it in.
  // Whatever is left of the staging directory goes when this returns.
  std::unique_ptr<TLVScratchDirectory> staging_directory = TLVFileManager::makeScratchDirectoryIn(
      model_dir->path(), absl::StrCat("modelV", version), error);
  if (staging_directory == nullptr) return std::nullopt;
  const std::string& staging = staging_directory->path();
  // Keeps a more exact error that a file helper has already stored, and supplies the general
  // message with code 2 otherwise.
  auto fail = [&](const std::string& message) -> std::optional<unsigned long> {
    if (error != nullptr && *error == nullptr) *error = tlv_mlErrorWithCode(2, message);
    return std::nullopt;
  };
  const std::string model_file = absl::StrCat(staging, "/", kModelFileName);
  // From here on the downloaded file lives in the staging directory, so a later failure removes it
  // together with that directory.
  if (!TLVFileManager::moveItemFromURL(Url::FileUrl(path), Url::FileUrl(model_file), error)) {
    TLVLog(TLVLogLevelError, 27016, "Failed to move custom remote model file to %s, error: %s",
           slot.path(), Describe(error != nullptr ? *error : nullptr));
    return fail("Failed to move custom remote model to the destined URL.");
  }
  std::vector<std::string> labels;
  const auto& inference = info.inferenceInfo();
  // The key is tested before it is read, because operator[] on a missing key inserts a null or, on
  // a const object, is undefined. Info that is absent or of another shape simply yields no labels.
  if (inference != nullptr && inference->is_object() && inference->contains("labels") &&
      (*inference)["labels"].is_array()) {
    for (const auto& label : (*inference)["labels"]) {
      // Entries that are not strings are skipped: ["cat", 3, "dog"] gives "cat" and "dog".
      if (label.is_string()) labels.push_back(label.get<std::string>());
    }
    // The model is still usable: it is installed without labels.
    if (labels.empty()) {
      TLVLog(TLVLogLevelError, 27018, "Custom remote model inference info contains no labels");
    }
  }
  // A manifest is written just for a model with labels, so the labels decide this flag.
  if (model->loggingProtoOptions() != nullptr) {
    model->loggingProtoOptions()->isManifestModel = !labels.empty();
  }
  if (!labels.empty()) {
    const std::string labels_file = absl::StrCat(staging, "/", kLabelsFileName);
    // One label per line, in the order of the array, with no line break after the last.
    if (absl::Status status = platform::foundation::FileManager::WriteFileAtomically(
            labels_file, absl::StrJoin(labels, "\n"));
        !status.ok()) {
      TLVLog(TLVLogLevelError, 27019,
             "Failed to save custom remote model labels file at %s due to error: %s", labels_file,
             status.ToString());
      return fail("Failed to save custom remote model labels file.");
    }
    ErrorPtr manifest_error;
    auto manifest = TLVModelManifest::initWithModelType(kNoModelType, staging, kModelFileName,
                                                        kLabelsFileName, &manifest_error);
    if (manifest == nullptr ||
        !manifest->saveManifestToFileWithName(kManifestFileName, &manifest_error)) {
      return fail("Failed to save Manifest for custom model.");
    }
  }
  // Until this step the slot keeps its former content, so a failure above leaves an installed
  // version as it was.
  if (!TLVFileManager::replaceItemAtURL(slot, Url::FileUrl(staging), error)) {
    TLVLog(TLVLogLevelError, 27016, "Failed to move custom remote model file to %s, error: %s",
           slot.path(), Describe(error != nullptr ? *error : nullptr));
    return fail("Failed to move custom remote model to the destined URL.");
  }
  TLVLog(TLVLogLevelInfo, 27017, "Downloaded custom remote model was moved from (%s) to (%s)",
         path, slot.path());
  // 0 means the model can be loaded now, 1 that it waits for the clean-up in a later process.
  return version;
}

// Handles the outcomes in turn: a failed download, nothing new to install, a missing info record,
// and a file to install. The completion is called once on each path, but not on one thread: early
// exits call it directly, failures of the queued work call it on the file queue, and success calls
// it on main.
void TLVCustomModelManager::modelDownloaderDidCompleteDownload(
    const std::shared_ptr<TLVModelDownloader>& downloader,
    const std::optional<std::string>& modelPath,
    const std::shared_ptr<TLVRemoteModelInfo>& modelInfo, ErrorPtr error,
    TLVModelDownloading::Completion completion) {
  if (error != nullptr) {
    TLVLog(TLVLogLevelWarning, 27006, "Failed to download custom model due to error: %s",
           Describe(error));
    completion(error);
    return;
  }
  // No path without an error means that there is no new file, so the completion reports success
  // and the slots stay as they are.
  if (!modelPath.has_value() || modelPath->empty()) {
    TLVLog(TLVLogLevelError, 27007, "Custom model already downloaded.");
    completion(nullptr);
    return;
  }
  if (modelInfo == nullptr) {
    // The downloader must hear back once; report the missing record.
    TLVLog(TLVLogLevelError, 27008, "Custom model download completed with nil model info.");
    completion(tlv_mlErrorWithCode(2, "Custom model download completed with nil model info."));
    return;
  }
  TLVLog(TLVLogLevelDebug, 27009, "Model was download to %s.", *modelPath);
  std::weak_ptr<TLVCustomModelManager> weak =
      std::dynamic_pointer_cast<TLVCustomModelManager>(shared_from_this());
  // The path is copied and the info is shared, so both outlast this call. The manager is held
  // weakly, and the completion is told if it has gone.
  addBlockToFileIOQueue([weak, downloader, path = *modelPath, modelInfo,
                         completion = std::move(completion)]() mutable {
    auto self = weak.lock();
    if (self == nullptr) {
      TLVLog(TLVLogLevelError, 27020,
             "Failed to move custom remote model from URL because self is nil: %s", path);
      completion(tlv_mlErrorWithCode(2,
                                     "Failed to move custom remote model to the destined URL "
                                     "because model manager was deallocated."));
      return;
    }
    ErrorPtr install_error;
    if (!self->installDownloadedFile(downloader->remoteModel(), path, *modelInfo, &install_error)
             .has_value()) {
      completion(install_error);
      return;
    }
    // The info is saved after the install has succeeded and not before, so a failed install does
    // not leave a record of a model that is not in its slot.
    TLVSafeDispatchOnMain([downloader, modelInfo, completion = std::move(completion)]() mutable {
      downloader->saveRemoteModelInfo(modelInfo);
      completion(nullptr);
    });
  });
}

// Moves each waiting modelV1 over the modelV0 beside it. It is queued by the first manager's
// constructor, so it runs ahead of file work that this manager queues later.
void TLVCustomModelManager::cleanUpRemoteModelsDirectory() {
  addBlockToFileIOQueue([] {
    const std::string root = customRootDirectoryURL().path();
    std::error_code ec;
    // The directories are collected first and moved afterwards, since renaming entries during the
    // walk would change the tree under the iterator.
    std::vector<fs::path> waiting;
    // A root that does not exist yet sets the error code, and the loop body does not run. An error
    // later in the walk ends it, but the directories found so far are still handled.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      // is_directory() follows symbolic links, hence the second test: a link named modelV1 is not
      // treated as a slot.
      if (it->is_directory(type_ec) && !it->is_symlink(type_ec) &&
          it->path().filename() == "modelV1") {
        waiting.push_back(it->path());
      } else if (type_ec) {
        TLVLog(TLVLogLevelInfo, 27010, "Failed to get resource value for file URL: %s, error: %s",
               it->path().string(), type_ec.message());
      }
    }
    for (const fs::path& v1 : waiting) {
      // For example "app/m/modelV1" is moved to "app/m/modelV0", which leaves modelV1 free for the
      // next download.
      const fs::path v0 = v1.parent_path() / "modelV0";
      ErrorPtr error;
      // The version in use is kept until the waiting one has taken its place.
      if (TLVFileManager::replaceItemAtURL(Url::FileUrl(v0.string()), Url::FileUrl(v1.string()),
                                           &error)) {
        TLVLog(TLVLogLevelDebug, 27013, "Model was successfully moved from URL: %s to URL: %s",
               v1.string(), v0.string());
      } else {
        // A failed move is logged and the loop goes on, so one model does not hold back the
        // others.
        TLVLog(TLVLogLevelError, 27012, "Failed to move model from URL: %s to URL: %s, error: %s",
               v1.string(), v0.string(), Describe(error));
      }
    }
  });
}

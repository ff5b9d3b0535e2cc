// The model manager of the default context: downloads, deletes and lists
// models. (Placeholder until the SDK lands: it serves translate models only,
// through the placeholder translator; see README.md.)
//
// downloadModel() returns a progress of 1 unit at once; when the download
// has finished, on the main thread, it posts
// TLVModelDownloadDidSucceedNotification or TLVModelDownloadDidFailNotification
// with the model (and the error) and completes the progress.
#ifndef TOLVA_SDK_PLACEHOLDER_TLV_MODEL_MANAGER_H_
#define TOLVA_SDK_PLACEHOLDER_TLV_MODEL_MANAGER_H_

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/object.h"
#include "platform/foundation/progress.h"
#include "sdk/placeholder/tlv_model_download_conditions.h"
#include "sdk/placeholder/tlv_translate_remote_model.h"

class TLVModelManager : public platform::foundation::Object {
 public:
  using Completion = std::function<void(platform::foundation::ErrorPtr error)>;

  static std::shared_ptr<TLVModelManager> modelManager();

  bool isModelDownloaded(const std::shared_ptr<TLVTranslateRemoteModel>& model);

  std::shared_ptr<platform::foundation::Progress> downloadModel(
      const std::shared_ptr<TLVTranslateRemoteModel>& model,
      std::shared_ptr<TLVModelDownloadConditions> conditions);

  // The completion is required; it is called on the main thread.
  void deleteDownloadedModel(const std::shared_ptr<TLVTranslateRemoteModel>& model,
                             Completion completion);

  // One remote model per language whose package is on the device: English.
  std::vector<std::shared_ptr<TLVTranslateRemoteModel>> downloadedTranslateModels();
};

#endif  // TOLVA_SDK_PLACEHOLDER_TLV_MODEL_MANAGER_H_

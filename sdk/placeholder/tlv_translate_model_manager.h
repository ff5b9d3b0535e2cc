// The component that serves translate remote models for the model manager.
// (Placeholder until the SDK's translate model manager lands: downloads go
// through the placeholder translator; see README.md.)
//
// It registers itself at start-up for TLVTranslateModelManagerInterop, one
// instance per context. downloadModel() returns a progress of 1 unit at once;
// when the download has finished it posts TLVModelDownloadDidSucceedNotification
// or TLVModelDownloadDidFailNotification with the model (and the error) and
// completes the progress.
#ifndef TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATE_MODEL_MANAGER_H_
#define TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATE_MODEL_MANAGER_H_

#include <memory>

#include "platform/foundation/object.h"
#include "platform/foundation/progress.h"
#include "sdk/tlv_context.h"
#include "sdk/tlv_model_download_conditions.h"
#include "sdk/tlv_model_manager_interop.h"
#include "sdk/tlv_remote_model.h"

class TLVTranslateModelManager : public platform::foundation::Object,
                                 public TLVTranslateModelManagerInterop {
 public:
  explicit TLVTranslateModelManager(const std::shared_ptr<TLVContext>& context)
      : context_(context) {}

  std::shared_ptr<TLVContext> context() const { return context_.lock(); }

  // English only: no package is ever stored.
  bool isModelDownloaded(const std::shared_ptr<TLVRemoteModel>& model) override;
  std::shared_ptr<platform::foundation::Progress> downloadModel(
      const std::shared_ptr<TLVRemoteModel>& model,
      const std::shared_ptr<TLVModelDownloadConditions>& conditions) override;
  // No error: there is nothing to delete.
  void deleteDownloadedModel(const std::shared_ptr<TLVRemoteModel>& model,
                             TLVErrorCompletion completion) override;

 private:
  const std::weak_ptr<TLVContext> context_;
};

#endif  // TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATE_MODEL_MANAGER_H_

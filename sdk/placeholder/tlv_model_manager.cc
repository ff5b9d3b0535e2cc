/*
 * Answers model queries and runs downloads through a short-lived translator that pairs the model's
 * language with English. The caller holds a progress object while the outcome travels through the
 * notification center. No model state is kept between calls, so presence is a fixed rule and
 * deletion just reports success.
 */
#include "sdk/placeholder/tlv_model_manager.h"

#include <utility>

#include "absl/log/log.h"
#include "platform/foundation/notification_center.h"
#include "sdk/placeholder/tlv_model_download_notifications.h"
#include "sdk/placeholder/tlv_safe_dispatch_on_main.h"
#include "sdk/placeholder/tlv_translator.h"

using platform::foundation::Dictionary;
using platform::foundation::ErrorPtr;
using platform::foundation::Progress;

std::shared_ptr<TLVModelManager> TLVModelManager::modelManager() {
  // The pointer is allocated once and not freed, so the manager stays usable during static
  // destruction.
  static auto* manager = new std::shared_ptr<TLVModelManager>(std::make_shared<TLVModelManager>());
  return *manager;
}

bool TLVModelManager::isModelDownloaded(const std::shared_ptr<TLVTranslateRemoteModel>& model) {
  // A model with an unsupported language has no value here and compares unequal to "en", so it
  // counts as not downloaded.
  return model != nullptr && model->language() == TLVTranslateLanguage(TLVTranslateLanguageEnglish);
}

std::shared_ptr<Progress> TLVModelManager::downloadModel(
    const std::shared_ptr<TLVTranslateRemoteModel>& model,
    std::shared_ptr<TLVModelDownloadConditions> conditions) {
  auto progress = Progress::WithTotalUnitCount(1);
  progress->set_cancellable(false);
  progress->set_pausable(false);
  // The model must not be null. An absent language becomes "", which normalises to absent again,
  // so the translator reports an error.
  auto translator = TLVTranslator::translatorWithOptions(std::make_shared<TLVTranslatorOptions>(
      model->language().value_or(""), TLVTranslateLanguageEnglish));
  auto self = std::static_pointer_cast<TLVModelManager>(shared_from_this());
  // On the main thread the completion runs before this call returns, so observers must be
  // registered before downloadModel() is called.
  translator->downloadModelIfNeededWithConditions(
      std::move(conditions), [self, model, progress, translator](ErrorPtr error) {
        Dictionary info{{TLVModelDownloadUserInfoKeyRemoteModel, model}};
        if (error != nullptr) info[TLVModelDownloadUserInfoKeyError] = error;
        platform::foundation::NotificationCenter::Default().Post(
            error != nullptr ? TLVModelDownloadDidFailNotification
                             : TLVModelDownloadDidSucceedNotification,
            self, std::move(info));
        // Reached on failure too: a full progress means finished, not succeeded.
        progress->set_completed_unit_count(1);
      });
  return progress;
}

void TLVModelManager::deleteDownloadedModel(const std::shared_ptr<TLVTranslateRemoteModel>& model,
                                            Completion completion) {
  if (!completion) {
    LOG(WARNING) << "deleteDownloadedModel without a completion";
    return;
  }
  // No package is ever stored, so there is nothing to delete.
  TLVSafeDispatchOnMain([completion = std::move(completion)] { completion(nullptr); });
}

std::vector<std::shared_ptr<TLVTranslateRemoteModel>> TLVModelManager::downloadedTranslateModels() {
  return {TLVTranslateRemoteModel::translateRemoteModelWithLanguage(TLVTranslateLanguageEnglish)};
}

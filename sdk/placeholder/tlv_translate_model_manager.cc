/*
 * Registers a component with the container at start-up and serves translate models through it. A
 * download builds a translator for the model's language and English, and the translator's callback
 * posts the outcome and then completes the progress. No model state is stored, so the presence
 * check is a fixed rule.
 */
#include "sdk/placeholder/tlv_translate_model_manager.h"

#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "platform/foundation/notification_center.h"
#include "sdk/tlv_model_download_notifications.h"
#include "sdk/placeholder/tlv_translator.h"
#include "sdk/tlv_component_container.h"
#include "sdk/tlv_errors.h"
#include "sdk/tlv_safe_dispatch.h"
#include "sdk/tlv_translate_language.h"
#include "sdk/tlv_translate_remote_model.h"
#include "sdk/tlv_translator_options.h"

using platform::foundation::Dictionary;
using platform::foundation::ErrorPtr;
using platform::foundation::Object;
using platform::foundation::Progress;

namespace {

// Initialising this constant performs the registration, so this object file must be linked in even
// when nothing refers to it.
const bool kRegistered = TLVComponentContainer::registerAsComponentRegistrant([] {
  return std::vector<TLVComponent>{
      {&TLVTranslateModelManagerInterop::kProtocol, TLVInstantiationTiming::kLazy,
       [](TLVComponentContainer& container, bool* is_cacheable) -> std::shared_ptr<Object> {
         *is_cacheable = true;
         // The manager holds the context weakly, so a cached instance does not keep its context
         // alive.
         return std::make_shared<TLVTranslateModelManager>(container.context());
       }}};
});

}  // namespace

bool TLVTranslateModelManager::isModelDownloaded(const std::shared_ptr<TLVRemoteModel>& model) {
  // The cast gives null both for a null model and for another kind of remote model; either counts
  // as not downloaded.
  auto translate_model = std::dynamic_pointer_cast<TLVTranslateRemoteModel>(model);
  return translate_model != nullptr &&
         translate_model->language() == TLVTranslateLanguage(TLVTranslateLanguageEnglish);
}

std::shared_ptr<Progress> TLVTranslateModelManager::downloadModel(
    const std::shared_ptr<TLVRemoteModel>& model,
    const std::shared_ptr<TLVModelDownloadConditions>& conditions) {
  auto progress = Progress::WithTotalUnitCount(1);
  progress->set_cancellable(false);
  progress->set_pausable(false);
  auto translate_model = std::dynamic_pointer_cast<TLVTranslateRemoteModel>(model);
  // A model that fails the cast or has no supported language is passed on as "", so it ends in an
  // error notification instead of a null dereference.
  auto translator = TLVTranslator::translatorWithOptions(std::make_shared<TLVTranslatorOptions>(
      translate_model != nullptr ? translate_model->language().value_or("") : "",
      TLVTranslateLanguageEnglish));
  // The manager must be owned by a shared_ptr, as the registration's make_shared ensures. The
  // lambda's copy keeps it alive as the notification's sender.
  auto self = std::static_pointer_cast<TLVTranslateModelManager>(shared_from_this());
  translator->downloadModelIfNeededWithConditions(
      conditions, [self, model, progress, translator](ErrorPtr error) {
        Dictionary info{{TLVModelDownloadUserInfoKeyRemoteModel, model}};
        if (error != nullptr) info[TLVModelDownloadUserInfoKeyError] = error;
        platform::foundation::NotificationCenter::Default().Post(
            error != nullptr ? TLVModelDownloadDidFailNotification
                             : TLVModelDownloadDidSucceedNotification,
            self, std::move(info));
        // Completed after the post, so the notification has gone out by the time the progress is
        // full.
        progress->set_completed_unit_count(1);
      });
  return progress;
}

void TLVTranslateModelManager::deleteDownloadedModel(const std::shared_ptr<TLVRemoteModel>& model,
                                                     TLVErrorCompletion completion) {
  if (!completion) {
    LOG(WARNING) << "deleteDownloadedModel without a completion";
    return;
  }
  // Captures are const in a plain lambda; mutable also admits a completion whose call operator is
  // not const.
  TLVSafeDispatchOnMain([completion = std::move(completion)]() mutable { completion(nullptr); });
}

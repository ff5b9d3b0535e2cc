/*
 * Answers presence queries and runs downloads and deletions of translate models for one context,
 * held weakly so that the manager does not keep it alive. A request narrows the generic remote
 * model to a translate model, locks the context, and hands the work to the language's model loader
 * or, for a download, to a translator paired with English. The outcome comes back by a different
 * route for each: a return value, a notification with a progress, or a completion.
 */
#include "sdk/translators/tlv_translate_model_manager.h"

#include <utility>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "sdk/core/tlv_component_container.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_log.h"
#include "sdk/core/tlv_model_download_notifications.h"
#include "sdk/core/tlv_safe_dispatch.h"
#include "sdk/core/tlv_translate_language.h"
#include "sdk/core/tlv_translate_remote_model.h"
#include "sdk/core/tlv_translator_options.h"
#include "sdk/events/tlv_log_transport.h"
#include "sdk/events/tlv_nl_analytics_logger.h"
#include "sdk/translators/tlv_translate_model_loader.h"
#include "sdk/translators/tlv_translator.h"

using platform::foundation::Dictionary;
using platform::foundation::ErrorPtr;
using platform::foundation::Object;
using platform::foundation::Progress;

namespace {

// Initialising this constant is what registers the component, so the factory is in place once this
// unit's static initialisers have run.
const bool kRegistered = TLVComponentContainer::registerAsComponentRegistrant([] {
  return std::vector<TLVComponent>{
      {&TLVTranslateModelManagerInterop::kProtocol, TLVInstantiationTiming::kLazy,
       [](TLVComponentContainer& container, bool* is_cacheable) -> std::shared_ptr<Object> {
         *is_cacheable = true;
         std::shared_ptr<TLVContext> context = container.context();
         return std::make_shared<TLVTranslateModelManager>(
             context, TLVTranslateModelManager::loggerForContext(context));
       }}};
});

// A context that is gone has no packages to serve.
ErrorPtr ContextGoneError() {
  return tlv_internalMLErrorWithDescription("The SDK context of the model manager was deleted.");
}

}  // namespace

std::shared_ptr<TLVAnalyticsLogging> TLVTranslateModelManager::loggerForContext(
    const std::shared_ptr<TLVContext>& context) {
  if (context == nullptr) return nullptr;
  return TLVNLAnalyticsLogger::statsLoggerForContext(context, TLVTranslator::kSdkVersion,
                                                     std::make_shared<TLVSplitTransport>(context),
                                                     TLVNLLoggerTypeNaturalLanguage);
}

// Members initialise in declaration order, so analytics_logger_ is ready when translator_logger_
// is built from it. The `logger` parameter has been moved from by then and must not be used there.
TLVTranslateModelManager::TLVTranslateModelManager(const std::shared_ptr<TLVContext>& context,
                                                   std::shared_ptr<TLVAnalyticsLogging> logger)
    : analytics_logger_(std::move(logger)),
      translator_logger_(std::make_shared<TLVTranslatorLogger>(analytics_logger_)),
      context_(context) {}

bool TLVTranslateModelManager::isModelDownloaded(const std::shared_ptr<TLVRemoteModel>& model) {
  auto translate_model = std::dynamic_pointer_cast<TLVTranslateRemoteModel>(model);
  std::shared_ptr<TLVContext> context = context_.lock();
  // The order of the tests matters: the language is dereferenced only after the cast and
  // has_value() have succeeded. A null model, another kind of model, a missing language or a gone
  // context gives false, which is logged too.
  const bool downloaded = translate_model != nullptr && translate_model->language().has_value() &&
                          context != nullptr &&
                          TLVTranslateModelLoader::isLanguageModelAvailableForLanguage(
                              *translate_model->language(), context);
  translator_logger_->logIsModelDownloadedEvent(downloaded);
  return downloaded;
}

std::shared_ptr<Progress> TLVTranslateModelManager::downloadModel(
    const std::shared_ptr<TLVRemoteModel>& model,
    const std::shared_ptr<TLVModelDownloadConditions>& conditions) {
  auto progress = Progress::WithTotalUnitCount(1);
  progress->set_cancellable(false);
  progress->set_pausable(false);
  // Captured by the completion below, so the manager outlives the download even if its caller lets
  // go of it.
  auto self = std::static_pointer_cast<TLVTranslateModelManager>(shared_from_this());
  std::shared_ptr<TLVContext> context = context_.lock();
  // The failure is posted before the caller has received the progress, which then comes back
  // already at 1 of 1.
  if (context == nullptr) {
    postDownloadCompletionNotification(model, ContextGoneError());
    progress->set_completed_unit_count(1);
    return progress;
  }
  auto translate_model = std::dynamic_pointer_cast<TLVTranslateRemoteModel>(model);
  // A model of another kind names no language: the translator rejects it as
  // unsupported.
  auto options = std::make_shared<TLVTranslatorOptions>(
      translate_model != nullptr ? translate_model->language().value_or("") : "",
      TLVTranslateLanguageEnglish);
  std::shared_ptr<TLVTranslator> translator =
      TLVTranslator::translatorForContext(context, std::move(options), analytics_logger_);
  // The completion keeps the translator alive until the download has ended.
  translator->downloadModelIfNeededWithConditions(
      conditions, [self, model, progress, translator](ErrorPtr error) mutable {
        // Observers are notified before the unit completes, so code waiting on the progress finds
        // the notification already posted. The unit completes on failure too: it marks the end,
        // not success.
        self->postDownloadCompletionNotification(model, error);
        progress->set_completed_unit_count(1);
        // Ends the callback's hold on the translator here, even if the callback object itself is
        // kept longer; the lambda is `mutable` for this.
        translator.reset();
      });
  return progress;
}

void TLVTranslateModelManager::postDownloadCompletionNotification(
    const std::shared_ptr<TLVRemoteModel>& model, ErrorPtr error) {
  Dictionary info{{TLVModelDownloadUserInfoKeyRemoteModel, model}};
  if (error != nullptr) info[TLVModelDownloadUserInfoKeyError] = error;
  platform::foundation::NotificationCenter::Default().Post(
      error != nullptr ? TLVModelDownloadDidFailNotification : TLVModelDownloadDidSucceedNotification,
      shared_from_this(), std::move(info));
}

void TLVTranslateModelManager::deleteDownloadedModel(const std::shared_ptr<TLVRemoteModel>& model,
                                                     TLVErrorCompletion completion) {
  if (!completion) {
    TLVLogMessage(TLVLogLevelWarning, 21000,
                  "Completion handler was nil: deleteDownloadedModel:completion:.");
    return;
  }
  auto translate_model = std::dynamic_pointer_cast<TLVTranslateRemoteModel>(model);
  if (translate_model == nullptr || !translate_model->language().has_value()) {
    TLVSafeCompleteOnMain(std::move(completion),
           tlv_invalidArgumentMLErrorWithDescription("Asked to delete an unsupported language."));
    return;
  }
  // Decided before the context is locked, so English succeeds even when the context is gone, and
  // no delete event is logged.
  if (*translate_model->language() == TLVTranslateLanguageEnglish) {
    TLVSafeCompleteOnMain(std::move(completion), nullptr);
    return;
  }
  std::shared_ptr<TLVContext> context = context_.lock();
  std::shared_ptr<TLVTranslateModelLoader> loader =
      context == nullptr ? nullptr
                         : TLVTranslateModelLoader::translateModelLoaderForTranslateModel(
                               translate_model, context, analytics_logger_);
  // Covers both a gone context and a context for which no loader was returned; the caller gets the
  // same error for either.
  if (loader == nullptr) {
    TLVSafeCompleteOnMain(std::move(completion), ContextGoneError());
    return;
  }
  // The callback captures the logger rather than the manager, so the manager may be destroyed
  // while the deletion runs. The event is logged before the completion is called.
  loader->deleteDownloadedModelWithCompletion(
      [logger = translator_logger_, completion = std::move(completion)](ErrorPtr error) mutable {
        logger->logDeleteDownloadedModelEvent(error == nullptr);
        completion(error);
      });
}

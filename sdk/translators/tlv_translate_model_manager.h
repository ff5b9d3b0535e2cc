// The component that serves translate remote models for the model manager:
// whether a language's package is on the device, its download through the
// translator of the language and English, and its deletion. Each finished
// download is announced with TLVModelDownloadDidSucceedNotification or
// TLVModelDownloadDidFailNotification (user info: the model, and the error),
// posted with the manager as object.
//
// It registers itself with the component container at start-up for
// TLVTranslateModelManagerInterop, one instance per context:
//
//   auto manager = context->container().instanceFor<TLVModelManagerInterop>(
//       &TLVTranslateModelManagerInterop::kProtocol);
#ifndef TOLVA_SDK_TRANSLATORS_TLV_TRANSLATE_MODEL_MANAGER_H_
#define TOLVA_SDK_TRANSLATORS_TLV_TRANSLATE_MODEL_MANAGER_H_

#include <memory>

#include "platform/foundation/error.h"
#include "platform/foundation/object.h"
#include "platform/foundation/progress.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_model_manager_interop.h"
#include "sdk/core/tlv_remote_model.h"
#include "sdk/events/tlv_analytics_logging.h"
#include "sdk/events/tlv_translator_logger.h"

class TLVTranslateModelManager : public platform::foundation::Object,
                                 public TLVTranslateModelManagerInterop {
 public:
  // The language-processing usage logger of the context, on a split
  // transport.
  static std::shared_ptr<TLVAnalyticsLogging> loggerForContext(
      const std::shared_ptr<TLVContext>& context);

  // initWithContext:logger:
  TLVTranslateModelManager(const std::shared_ptr<TLVContext>& context,
                           std::shared_ptr<TLVAnalyticsLogging> logger);

  // Whether the model's package is reachable (English always is); the
  // answer is logged as a usage event.
  bool isModelDownloaded(const std::shared_ptr<TLVRemoteModel>& model) override;
  // Downloads through the translator of the model's language and English and
  // returns a progress of one unit at once; the unit completes, and the
  // download notification is posted, when the translator's download ends.
  std::shared_ptr<platform::foundation::Progress> downloadModel(
      const std::shared_ptr<TLVRemoteModel>& model,
      const std::shared_ptr<TLVModelDownloadConditions>& conditions) override;
  // English succeeds at once; otherwise the language's loader deletes its
  // package. The completion runs on the main thread.
  void deleteDownloadedModel(const std::shared_ptr<TLVRemoteModel>& model,
                             TLVErrorCompletion completion) override;

  // Posts the fail notification when `error` is set, the success one
  // otherwise, on the calling thread.
  void postDownloadCompletionNotification(const std::shared_ptr<TLVRemoteModel>& model,
                                          platform::foundation::ErrorPtr error);

  const std::shared_ptr<TLVAnalyticsLogging>& analyticslogger() const { return analytics_logger_; }
  const std::shared_ptr<TLVTranslatorLogger>& translatorLogger() const { return translator_logger_; }
  std::shared_ptr<TLVContext> context() const { return context_.lock(); }

 private:
  const std::shared_ptr<TLVAnalyticsLogging> analytics_logger_;
  const std::shared_ptr<TLVTranslatorLogger> translator_logger_;
  const std::weak_ptr<TLVContext> context_;
};

#endif  // TOLVA_SDK_TRANSLATORS_TLV_TRANSLATE_MODEL_MANAGER_H_

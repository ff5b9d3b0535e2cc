#include "app/translation.h"

#include <algorithm>
#include <utility>

#include "absl/status/status.h"

#include "app/translation_plugin.h"
#include "platform/foundation/object.h"
#include "sdk/tlv_errors.h"
#include "sdk/tlv_log.h"
#include "sdk/tlv_model_download_conditions.h"
#include "sdk/tlv_model_manager.h"
#include "sdk/tlv_translate_model_loader.h"
#include "sdk/tlv_translator.h"
#include "sdk/tlv_translator_options.h"

namespace app {

using platform::foundation::Error;
using platform::foundation::ErrorPtr;

namespace {

// The SDK's answer for a code it does not support. Such a model has no
// language to wait under, so the call is answered at once.
ErrorPtr UnsupportedLanguageError() {
  return tlv_invalidArgumentMLErrorWithDescription("Asked to download an unsupported language.");
}

// A failed update leaves the installed packages usable; a deletion's
// cancellation does not.
bool CanTranslateDespite(const Error& error, TLVTranslator& translator) {
  if (error.domain() == TLVErrorDomain &&
      error.code() == static_cast<int64_t>(absl::StatusCode::kCancelled)) {
    return false;
  }
  const auto& loaders = translator.modelLoaders();
  return !loaders.empty() && std::all_of(loaders.begin(), loaders.end(), [](const auto& loader) {
    return loader->isModelDownloaded();
  });
}

}  // namespace

Translation::Translation(std::weak_ptr<TranslationPlugin> plugin) : plugin_(std::move(plugin)) {}

void Translation::deleteDownloadedModel(const TLVTranslateLanguage& language,
                                        Completion completion) {
  auto model = TLVTranslateRemoteModel::translateRemoteModelWithLanguage(language);
  if (!model->language().has_value()) {
    completion(UnsupportedLanguageError());
    return;
  }
  TLVModelManager::modelManager()->deleteDownloadedModel(
      model, [completion = std::move(completion)](ErrorPtr error) { completion(error); });
}

void Translation::downloadModel(const TLVTranslateLanguage& language, Completion completion) {
  auto model = TLVTranslateRemoteModel::translateRemoteModelWithLanguage(language);
  if (!model->language().has_value()) {
    completion(UnsupportedLanguageError());
    return;
  }
  auto conditions = std::make_shared<TLVModelDownloadConditions>(
      /*allowsCellularAccess=*/true, /*allowsBackgroundDownloading=*/true);
  {
    // Stored before the download starts: its notification may come at once.
    absl::MutexLock lock(&mu_);
    Completion& stored = downloadQueue_[*model->language()];
    if (stored) {
      stored = [earlier = std::move(stored), later = std::move(completion)](ErrorPtr error) {
        earlier(error);
        later(error);
      };
    } else {
      stored = std::move(completion);
    }
  }
  TLVModelManager::modelManager()->downloadModel(model, std::move(conditions));
}

std::vector<std::shared_ptr<TLVTranslateRemoteModel>> Translation::getDownloadedModels() {
  return TLVModelManager::modelManager()->downloadedTranslateModels();
}

void Translation::translate(const std::string& text, const TLVTranslateLanguage& sourceLanguage,
                            const TLVTranslateLanguage& targetLanguage,
                            TranslateCompletion completion) {
  auto options = std::make_shared<TLVTranslatorOptions>(sourceLanguage, targetLanguage);
  std::shared_ptr<TLVTranslator> translator = TLVTranslator::translatorWithOptions(options);
  auto conditions = std::make_shared<TLVModelDownloadConditions>(
      /*allowsCellularAccess=*/true, /*allowsBackgroundDownloading=*/true);
  // The closure holds the translator until its download step has finished.
  translator->downloadModelIfNeededWithConditions(
      std::move(conditions),
      [translator, text, completion = std::move(completion)](ErrorPtr error) {
        if (error != nullptr && !CanTranslateDespite(*error, *translator)) {
          completion(std::nullopt, error);
          return;
        }
        if (error != nullptr) {
          TLVLog(TLVLogLevelWarning, 21004,
                 "Translating with the installed packages: updating them failed: %s",
                 error->Description());
        }
        translator->translateText(
            text, [completion](std::optional<std::string> translated, ErrorPtr error) {
              completion(std::move(translated), error);
            });
      });
}

Translation::Completion Translation::TakePendingDownload(
    const std::shared_ptr<TLVTranslateRemoteModel>& model) {
  if (!model->language().has_value()) return nullptr;
  absl::MutexLock lock(&mu_);
  auto it = downloadQueue_.find(*model->language());
  if (it == downloadQueue_.end()) return nullptr;
  Completion completion = std::move(it->second);
  downloadQueue_.erase(it);
  return completion;
}

void Translation::handleModelDownloadDidSucceed(
    const std::shared_ptr<TLVTranslateRemoteModel>& model) {
  if (Completion completion = TakePendingDownload(model)) completion(nullptr);
}

void Translation::handleModelDownloadDidFail(const std::shared_ptr<TLVTranslateRemoteModel>& model) {
  Completion completion = TakePendingDownload(model);
  if (!completion) return;
  std::shared_ptr<TranslationPlugin> plugin = plugin_.lock();
  std::string text = plugin != nullptr ? plugin->errorDownloadModelFailed()
                                       : std::string(kErrorDownloadModelFailed);
  completion(Error::Make(kTranslationPluginIdentifier, 0,
                         {{platform::foundation::kLocalizedDescriptionKey,
                           platform::foundation::StringObject::Make(std::move(text))}}));
}

}  // namespace app

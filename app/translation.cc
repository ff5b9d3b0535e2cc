/*
 * Turns delete, download, list and translate requests into calls on the SDK's model manager and
 * translators. downloadModel only parks its completion in downloadQueue_; the answer comes later,
 * when one of the two notification handlers takes it out through TakePendingDownload. translate
 * gets its translator from a short list kept in order of use, and deletions and successful
 * downloads clear that list of the language concerned. One mutex guards both containers, and it is
 * released before a completion runs or the SDK is called.
 */
#include "app/translation.h"

#include <algorithm>
#include <list>
#include <optional>
#include <utility>

#include "app/translation_plugin.h"
#include "platform/foundation/object.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_log.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_model_manager.h"
#include "sdk/translators/tlv_translate_model_loader.h"
#include "sdk/translators/tlv_translator.h"
#include "sdk/core/tlv_translator_options.h"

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
  // Tested before the loaders, so a cancelled request ends the translation even if they still
  // report their models as downloaded.
  if (tlv_isCanceledRequestMLError(error)) return false;
  const auto& loaders = translator.modelLoaders();
  // std::all_of is true for an empty range, so without the empty() test a translator with no
  // loaders would count as ready.
  return !loaders.empty() && std::all_of(loaders.begin(), loaders.end(), [](const auto& loader) {
    return loader->isModelDownloaded();
  });
}

}  // namespace

Translation::Translation(std::weak_ptr<TranslationPlugin> plugin) : plugin_(std::move(plugin)) {}

Translation::~Translation() = default;

// The pair is directed: "en" to "de" and "de" to "en" are separate entries.
std::shared_ptr<TLVTranslator> Translation::KeptTranslatorLocked(
    const TLVTranslateLanguage& source, const TLVTranslateLanguage& target) {
  for (auto it = translators_.begin(); it != translators_.end(); ++it) {
    if (it->source == source && it->target == target) {
      // splice relinks the node without copying it, so `it` stays valid for the return below. With
      // A, B, C in the list, a hit on C leaves C, A, B.
      translators_.splice(translators_.begin(), translators_, it);
      return it->translator;
    }
  }
  return nullptr;
}

std::shared_ptr<TLVTranslator> Translation::TranslatorFor(
    const TLVTranslateLanguage& sourceLanguage, const TLVTranslateLanguage& targetLanguage) {
  auto options = std::make_shared<TLVTranslatorOptions>(sourceLanguage, targetLanguage);
  // Unsupported and same-language pairs load nothing: they are not kept.
  if (!options->sourceLanguage().has_value() || !options->targetLanguage().has_value() ||
      options->sourceLanguage() == options->targetLanguage()) {
    return TLVTranslator::translatorWithOptions(std::move(options));
  }
  // The key comes from the options, not from the arguments, so that lookups compare the codes in
  // the form the options report. They are copied because `options` is moved away below.
  const TLVTranslateLanguage source = *options->sourceLanguage();
  const TLVTranslateLanguage target = *options->targetLanguage();
  {
    absl::MutexLock lock(&mu_);
    if (auto translator = KeptTranslatorLocked(source, target)) return translator;
  }
  // Made outside the lock, which notifications take: the SDK shares one
  // translator per pair, so a call that raced this one gets the same.
  std::shared_ptr<TLVTranslator> translator =
      TLVTranslator::translatorWithOptions(std::move(options));
  // Declared before the lock because locals are destroyed in reverse order: the mutex is unlocked
  // first, then the translator goes.
  std::shared_ptr<TLVTranslator> dropped;
  absl::MutexLock lock(&mu_);
  // The mutex was free since the first lookup, so the pair may have been added meanwhile. Adding
  // it again would let a duplicate take up a place in the list.
  if (std::shared_ptr<TLVTranslator> raced = KeptTranslatorLocked(source, target)) return raced;
  translators_.push_front(KeptTranslator{source, target, translator});
  // Each call adds at most one entry, so dropping one is enough: a fourth pair makes the size 4,
  // and the entry at the back goes.
  if (translators_.size() > kKeptTranslators) {
    // Destroyed once the lock is released.
    dropped = std::move(translators_.back().translator);
    translators_.pop_back();
  }
  return translator;
}

void Translation::ReleaseTranslatorsOf(const std::optional<TLVTranslateLanguage>& language) {
  // The success handler passes a model's language on unchecked, so a missing one has to be
  // harmless here.
  if (!language.has_value()) return;
  // Declared before the lock, so the removed translators are destroyed only after it is released.
  std::list<KeptTranslator> released;
  absl::MutexLock lock(&mu_);
  for (auto it = translators_.begin(); it != translators_.end();) {
    // Taken before the splice, after which `it` belongs to `released` and stepping on from it
    // would walk the wrong list.
    auto next = std::next(it);
    if (it->source == *language || it->target == *language) {
      released.splice(released.end(), translators_, it);
    }
    it = next;
  }
}

void Translation::deleteDownloadedModel(const TLVTranslateLanguage& language,
                                        Completion completion) {
  auto model = TLVTranslateRemoteModel::translateRemoteModelWithLanguage(language);
  if (!model->language().has_value()) {
    completion(UnsupportedLanguageError());
    return;
  }
  // Let go before the deletion and again after it, in case a translate
  // kept a new translator meanwhile.
  ReleaseTranslatorsOf(model->language());
  // The callback captures the weak plugin pointer and not `this`, which may be gone by the time
  // the deletion ends. The completion is called either way, and also when the deletion failed.
  TLVModelManager::modelManager()->deleteDownloadedModel(
      model, [plugin = plugin_, language = model->language(),
              completion = std::move(completion)](ErrorPtr error) {
        // Holding `owner` keeps the plugin, and with it this implementation, alive during the
        // release.
        std::shared_ptr<TranslationPlugin> owner = plugin.lock();
        if (owner != nullptr && owner->implementation() != nullptr) {
          owner->implementation()->ReleaseTranslatorsOf(language);
        }
        completion(error);
      });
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
    // operator[] makes an empty function for a new code, so the test below tells whether a call is
    // already waiting.
    Completion& stored = downloadQueue_[*model->language()];
    if (stored) {
      // Wrapping nests: after calls A, B and C the entry runs A, then B, then C, each with the
      // same error.
      stored = [earlier = std::move(stored), later = std::move(completion)](ErrorPtr error) {
        earlier(error);
        later(error);
      };
    } else {
      stored = std::move(completion);
    }
  }
  // Called with the mutex released: absl::Mutex is not reentrant, and a notification handler
  // running inside this call would need it. A call that joined an earlier one gets here too.
  TLVModelManager::modelManager()->downloadModel(model, std::move(conditions));
}

std::vector<std::shared_ptr<TLVTranslateRemoteModel>> Translation::getDownloadedModels() {
  return TLVModelManager::modelManager()->downloadedTranslateModels();
}

void Translation::translate(const std::string& text, const TLVTranslateLanguage& sourceLanguage,
                            const TLVTranslateLanguage& targetLanguage,
                            TranslateCompletion completion) {
  std::shared_ptr<TLVTranslator> translator = TranslatorFor(sourceLanguage, targetLanguage);
  auto conditions = std::make_shared<TLVModelDownloadConditions>(
      /*allowsCellularAccess=*/true, /*allowsBackgroundDownloading=*/true);
  translator->translateTextDownloadingModelIfNeeded(
      std::move(conditions), text,
      [](const Error& error, TLVTranslator& translator) {
        // False leaves the error standing; the warning is logged only when the translation goes on
        // despite it.
        if (!CanTranslateDespite(error, translator)) return false;
        TLVLog(TLVLogLevelWarning, 21004,
               "Translating with the installed packages: updating them failed: %s",
               error.Description());
        return true;
      },
      std::move(completion));
}

Translation::Completion Translation::TakePendingDownload(
    const std::shared_ptr<TLVTranslateRemoteModel>& model) {
  if (!model->language().has_value()) return nullptr;
  absl::MutexLock lock(&mu_);
  auto it = downloadQueue_.find(*model->language());
  if (it == downloadQueue_.end()) return nullptr;
  // Moved out under the lock but run by the caller after it is released, so a completion may
  // itself start another download.
  Completion completion = std::move(it->second);
  downloadQueue_.erase(it);
  return completion;
}

void Translation::handleModelDownloadDidSucceed(
    const std::shared_ptr<TLVTranslateRemoteModel>& model) {
  // The package may have been replaced by a newer one.
  ReleaseTranslatorsOf(model->language());
  // Runs after the release above, so a translate started from the completion does not pick up a
  // translator kept from before the download. With no call waiting, nothing is answered.
  if (Completion completion = TakePendingDownload(model)) completion(nullptr);
}

// Kept translators stay in place here, unlike on success, since a failed update can leave the
// installed packages usable.
void Translation::handleModelDownloadDidFail(const std::shared_ptr<TLVTranslateRemoteModel>& model) {
  Completion completion = TakePendingDownload(model);
  if (!completion) return;
  // The plugin may already be gone; the built-in text then stands in for the plugin's own.
  std::shared_ptr<TranslationPlugin> plugin = plugin_.lock();
  std::string text = plugin != nullptr ? plugin->errorDownloadModelFailed()
                                       : std::string(kErrorDownloadModelFailed);
  completion(Error::Make(kTranslationPluginIdentifier, 0,
                         {{platform::foundation::kLocalizedDescriptionKey,
                           platform::foundation::StringObject::Make(std::move(text))}}));
}

}  // namespace app

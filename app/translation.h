// The implementation behind the "Translation" plugin: it turns each call
// into calls on the translation SDK and keeps the pending-download map that
// the model-download notifications complete.
//
// Pending downloads are keyed by the normalised language code ("iw" and "he"
// share one entry). A completion is stored before its download starts, so a
// notification cannot arrive before it; a second download call for a code
// that still waits joins the first, and both are answered by the one
// outcome; an entry is removed when its notification answers it. A code the
// SDK does not support is answered at once with the SDK's error for an
// unsupported language. The map is guarded, since calls arrive on the
// plugin-call queue and notifications on the main thread.
//
// The translators of the last few language pairs stay held, so that a pair's
// dictionary is loaded once, not on every "translate"; the least recently
// used goes first. A pair's translator is let go when a package of either
// language is deleted or downloaded again; a translate already under way
// keeps the translator it started with.
#ifndef TOLVA_APP_TRANSLATION_H_
#define TOLVA_APP_TRANSLATION_H_

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "platform/foundation/error.h"
#include "sdk/core/tlv_translate_language.h"
#include "sdk/core/tlv_translate_remote_model.h"

class TLVTranslator;

namespace app {

class TranslationPlugin;

class Translation {
 public:
  using Completion = std::function<void(platform::foundation::ErrorPtr error)>;
  using TranslateCompletion =
      std::function<void(std::optional<std::string> text, platform::foundation::ErrorPtr error)>;

  // `plugin` created this implementation and owns it.
  explicit Translation(std::weak_ptr<TranslationPlugin> plugin);
  ~Translation();

  // How many language pairs keep their translators.
  static constexpr size_t kKeptTranslators = 3;

  void deleteDownloadedModel(const TLVTranslateLanguage& language, Completion completion);
  void downloadModel(const TLVTranslateLanguage& language, Completion completion);
  std::vector<std::shared_ptr<TLVTranslateRemoteModel>> getDownloadedModels();
  void translate(const std::string& text, const TLVTranslateLanguage& sourceLanguage,
                 const TLVTranslateLanguage& targetLanguage, TranslateCompletion completion);
  void handleModelDownloadDidSucceed(const std::shared_ptr<TLVTranslateRemoteModel>& model);
  void handleModelDownloadDidFail(const std::shared_ptr<TLVTranslateRemoteModel>& model);
  // Lets go of the translators of every pair with `language` (normalised)
  // on either side.
  void ReleaseTranslatorsOf(const std::optional<TLVTranslateLanguage>& language);

 private:
  // Removes and returns the completion waiting for the model's language.
  Completion TakePendingDownload(const std::shared_ptr<TLVTranslateRemoteModel>& model);
  // The pair's kept translator, now the most recently used; null when none.
  std::shared_ptr<TLVTranslator> KeptTranslatorLocked(const TLVTranslateLanguage& source,
                                                      const TLVTranslateLanguage& target)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  // The kept translator of the pair, made and kept when there is none.
  std::shared_ptr<TLVTranslator> TranslatorFor(const TLVTranslateLanguage& sourceLanguage,
                                               const TLVTranslateLanguage& targetLanguage);

  struct KeptTranslator {
    TLVTranslateLanguage source;
    TLVTranslateLanguage target;
    std::shared_ptr<TLVTranslator> translator;
  };

  std::weak_ptr<TranslationPlugin> plugin_;
  absl::Mutex mu_;
  std::map<TLVTranslateLanguage, Completion> downloadQueue_ ABSL_GUARDED_BY(mu_);
  // Most recently used first.
  std::list<KeptTranslator> translators_ ABSL_GUARDED_BY(mu_);
};

}  // namespace app

#endif  // TOLVA_APP_TRANSLATION_H_

// The translator of one language pair: makes the pair's packages present,
// loads the pair's dictionary on its first translation (bridged through
// English when neither language is English) and translates text.
//
//   auto translator = TLVTranslator::translatorWithOptions(
//       std::make_shared<TLVTranslatorOptions>("de", "en"));
//   translator->downloadModelIfNeededWithConditions(conditions, [=](ErrorPtr error) {
//     if (error) return;
//     translator->translateText("Hallo", [](std::optional<std::string> text, ErrorPtr error) {});
//   });
//   // The same in one call, which skips the loaders once the packages are current:
//   translator->translateTextDownloadingModelIfNeeded(conditions, "Hallo", nullptr,
//       [](std::optional<std::string> text, ErrorPtr error) {});
//
// Translators are shared per context and language pair while somebody holds
// them: the process-wide cache keeps them weakly. Checks run on the caller's
// thread, the rest on the translator's serial queue, and every completion is
// called once, on the main thread (at once when the caller is on it).
#ifndef TOLVA_SDK_TRANSLATORS_TLV_TRANSLATOR_H_
#define TOLVA_SDK_TRANSLATORS_TLV_TRANSLATOR_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "absl/functional/any_invocable.h"
#include "absl/time/time.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/error.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/object.h"
#include "platform/foundation/url.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_translator_options.h"
#include "sdk/events/tlv_analytics_logging.h"
#include "sdk/events/tlv_translator_logger.h"

namespace translating::native_app::mergeddict {
class DictionaryManager;
}  // namespace translating::native_app::mergeddict

class TLVTranslateModelLoader;
class TLVTranslateRapidResponse;

// One download request waiting for the translator's loaders.
class TLVPendingModelLoadCallback {
 public:
  using Completion = absl::AnyInvocable<void(platform::foundation::ErrorPtr error)>;

  TLVPendingModelLoadCallback(size_t expectedModelLoadersCount, Completion completion);
  // `requestedAtDeletionCounts`: each loader's deletion count when the
  // request was made.
  TLVPendingModelLoadCallback(
      size_t expectedModelLoadersCount, Completion completion,
      std::map<const TLVTranslateModelLoader*, uint64_t> requestedAtDeletionCounts);

  // A loader that reports twice counts once.
  void loadDidCompleteForModelLoader(const TLVTranslateModelLoader* loader);
  bool haveAllModelLoadersCompleted() const;
  // Whether the outcome of the loader's load asked for at
  // `requestedAtDeletionCount` answers this request: false for a request
  // made after a deletion that came since.
  bool isAnsweredByLoadAskedAt(const TLVTranslateModelLoader* loader,
                               uint64_t requestedAtDeletionCount) const;

  size_t expectedModelLoadersCount() const { return expected_; }
  Completion& completion() { return completion_; }

 private:
  const size_t expected_;
  Completion completion_;
  std::set<const TLVTranslateModelLoader*> completed_;
  const std::map<const TLVTranslateModelLoader*, uint64_t> requested_at_;
};

class TLVTranslator : public platform::foundation::Object {
 public:
  using DownloadCompletion = absl::AnyInvocable<void(platform::foundation::ErrorPtr error)>;
  using TranslateCompletion = absl::AnyInvocable<void(std::optional<std::string> text,
                                                      platform::foundation::ErrorPtr error)>;
  using DictionaryManager = translating::native_app::mergeddict::DictionaryManager;
  using DictionaryManagerFactory = std::function<std::unique_ptr<DictionaryManager>()>;

  static constexpr char kQueueLabel[] =
      "com.ostrand.sorbelml.naturalLanguage.translator.translation";
  static constexpr char kSdkVersion[] = "7.0.0";

  // The translator of the default context, logging through the context's
  // language-processing usage logger. `options` must not be null.
  static std::shared_ptr<TLVTranslator> translatorWithOptions(
      std::shared_ptr<TLVTranslatorOptions> options);
  // The cached translator of the context and options, or a new one made with
  // `logger` (which a cached one does not use). Null options end the process
  // with "TLVInvalidOptions: Options must not be nil.".
  static std::shared_ptr<TLVTranslator> translatorForContext(
      const std::shared_ptr<TLVContext>& context, std::shared_ptr<TLVTranslatorOptions> options,
      std::shared_ptr<TLVAnalyticsLogging> logger);
  // "<context name>|<options description>".
  static std::string keyForContext(const std::shared_ptr<TLVContext>& context,
                                   const TLVTranslatorOptions& options);
  static platform::foundation::Url translateRootDirectoryURL();
  // The loader of the source when it is not English, then of the target
  // when it is not English; none for one language on both sides.
  static std::vector<std::shared_ptr<TLVTranslateModelLoader>> modelLoadersFromOptions(
      const TLVTranslatorOptions& options, const std::shared_ptr<TLVContext>& context,
      const std::shared_ptr<TLVAnalyticsLogging>& logger);
  static std::vector<std::string> dictionaryPathsFromModelLoaders(
      const std::vector<std::shared_ptr<TLVTranslateModelLoader>>& loaders);

  // Loads the directions of the pair of `language` and English that the
  // package in the dictionary directory `dictionaryPath` declares (its
  // dictionary names them, or it holds their neural models), each with a
  // dictionary manager of its own; a package that declares none must load
  // in one direction at least. Each direction that loads also translates a
  // check text in its source language, made from its own vocabulary: an
  // error refuses the package as a failed load does, and so do answers
  // that show the direction translates nothing (a part whose search ended
  // no hypothesis, a part translated to nothing, sentences of its own
  // vocabulary all answered unchanged) and a check that runs past its
  // budget of time, a constant of the program. Each refusal is logged on
  // one line with the direction and its cause. The error is the one a
  // translation would meet. The check every package passes before it is
  // installed (set for every loader).
  static platform::foundation::ErrorPtr packageLoadError(const TLVTranslateLanguage& language,
                                                         const std::string& dictionaryPath);
  // The same check within `budget` (tests).
  static platform::foundation::ErrorPtr packageLoadErrorWithin(
      const TLVTranslateLanguage& language, const std::string& dictionaryPath,
      absl::Duration budget);

  // Makes the dictionary managers of translators created later (tests);
  // null restores the native one.
  static void setDictionaryManagerFactory(DictionaryManagerFactory factory);

  // initWithContext:options:logger: — use translatorForContext(); the
  // translator observes its loaders only once setUp() ran on the shared
  // instance.
  TLVTranslator(const std::shared_ptr<TLVContext>& context,
                std::shared_ptr<TLVTranslatorOptions> options,
                std::shared_ptr<TLVAnalyticsLogging> logger);
  ~TLVTranslator() override;
  void setUp();

  // With the default download conditions.
  void downloadModelIfNeededWithCompletion(DownloadCompletion completion);
  // Completes with no error once every loader of the pair has loaded, with
  // the first loader error otherwise.
  void downloadModelIfNeededWithConditions(std::shared_ptr<TLVModelDownloadConditions> conditions,
                                           DownloadCompletion completion);
  // No text completes with "Input text must not be nil.".
  void translateText(std::optional<std::string> text, TranslateCompletion completion);
  // Whether to translate with the installed packages after the download
  // step failed with the error; called on the main thread.
  using DownloadFailurePolicy =
      absl::AnyInvocable<bool(const platform::foundation::Error& error, TLVTranslator& translator)>;
  // downloadModelIfNeededWithConditions, then translateText, answering once
  // on the main thread. When every package is installed and current, or
  // installed while an update of it is under way (the installed package
  // answers until the update is swapped in), the translation runs at once
  // on the serial queue, without the loaders' queue or the main thread
  // between the two. A call that a deletion asked for after it keeps from
  // its package, at whichever step, is refused with the deletion's
  // cancellation, "Failed to download model because the request was
  // canceled.". After a failed download,
  // `translateDespiteFailure` (null: never) decides between translating
  // and answering the error.
  void translateTextDownloadingModelIfNeeded(std::shared_ptr<TLVModelDownloadConditions> conditions,
                                            std::optional<std::string> text,
                                            DownloadFailurePolicy translateDespiteFailure,
                                            TranslateCompletion completion);

  // The work of one translation, on the serial queue: loads the dictionary
  // when it is not loaded and sends one translate request.
  std::optional<std::string> translationForText(const std::optional<std::string>& text,
                                                platform::foundation::ErrorPtr* error,
                                                int32_t* translateResultStatusCode);
  // Refreshes the rapid-response files and loads the pair's dictionary;
  // `dictionaryErrorCode` receives the dictionary manager's load code.
  bool loadDictionaryWithError(platform::foundation::ErrorPtr* error,
                               int32_t* dictionaryErrorCode);
  // The rule files of each non-English side: toward English for the source,
  // from English for the target.
  std::vector<std::shared_ptr<TLVTranslateRapidResponse>> rapidResponses() const;

  void receiveModelLoadingDidCompleteNotification(
      const platform::foundation::Notification& notification);

  const std::shared_ptr<TLVTranslatorOptions>& options() const { return options_; }
  std::shared_ptr<TLVContext> context() const { return context_.lock(); }
  const std::vector<std::shared_ptr<TLVTranslateModelLoader>>& modelLoaders() const {
    return model_loaders_;
  }
  const std::vector<std::string>& dictionaryPaths() const { return dictionary_paths_; }
  const std::shared_ptr<platform::dispatch::Queue>& translatorSerialQueue() const {
    return queue_;
  }
  // Read on the serial queue.
  bool isDictionaryLoaded() const { return is_dictionary_loaded_; }

 private:
  std::weak_ptr<TLVTranslator> weakSelf();
  // Each loader's deletion count, taken when a download is asked for.
  std::vector<uint64_t> deletionCounts() const;
  // On the serial queue: waits for every loader's load of a download asked
  // for at `deletionCounts`.
  void requestLoads(std::shared_ptr<TLVModelDownloadConditions> conditions,
                    const std::vector<uint64_t>& deletionCounts, DownloadCompletion completion);
  // translateText for a call placed when the loaders' deletion counts were
  // `deletionCounts`.
  void translateTextAskedAt(std::vector<uint64_t> deletionCounts, std::optional<std::string> text,
                            TranslateCompletion completion);
  // Whether a deletion of a package of the pair was asked for since the
  // loaders' deletion counts were `deletionCounts`.
  bool isDeletionAskedSince(const std::vector<uint64_t>& deletionCounts) const;
  // On the serial queue: translates and answers on the main thread. A call
  // placed at `deletionCounts` whose dictionary cannot be loaded after a
  // deletion since is answered with the cancellation's error.
  void translateOnQueue(std::optional<std::string> text, double beginTime,
                        const std::vector<uint64_t>& deletionCounts,
                        TranslateCompletion completion);
  // Each loader's package generation.
  std::vector<uint64_t> packageGenerations() const;

  const std::unique_ptr<DictionaryManager> dictionary_manager_;
  // Touched only on the serial queue.
  bool is_dictionary_loaded_;
  // The loaders' package generations the loaded dictionary was read at.
  std::vector<uint64_t> loaded_package_generations_;
  const std::weak_ptr<TLVContext> context_;
  const std::shared_ptr<TLVTranslatorOptions> options_;
  const std::shared_ptr<TLVTranslatorLogger> logger_;
  const std::shared_ptr<platform::dispatch::Queue> queue_;
  const std::vector<std::shared_ptr<TLVTranslateModelLoader>> model_loaders_;
  const std::vector<std::string> dictionary_paths_;
  // Touched only on the serial queue.
  std::vector<std::unique_ptr<TLVPendingModelLoadCallback>> pending_model_load_callbacks_;
  std::vector<platform::foundation::ObserverToken> observer_tokens_;
};

#endif  // TOLVA_SDK_TRANSLATORS_TLV_TRANSLATOR_H_

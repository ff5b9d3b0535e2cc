// The translate model loader: makes the package of one non-English language
// (paired with English) present on disk for one context, installs it by
// swapping a fully unpacked directory into place, deletes it, answers
// whether a language is available and moves packages out of the legacy
// directory. Every load ends with the loading-complete notification, whose
// object is the loader and whose user info carries {"error": error} on
// failure.
//
//   <application support>/com.ostrand.tolva.nl.translate/de_en___TOLVA_DEFAULT/dict.de_en_25
//
//   auto loader = TLVTranslateModelLoader::translateModelLoaderForTranslateModel(model, context);
//   loader->loadWithConditions(conditions);   // then wait for the notification
//   Url dict = TLVTranslateModelLoader::modelDictionaryURLForLanguage("de", context);
//
// Threads: decisions, installs, deletions and the migration run on one
// serial queue shared by all loaders; a load after a failed download waits
// for the process-wide exponential backoff.
#ifndef TOLVA_SDK_TLV_TRANSLATE_MODEL_LOADER_H_
#define TOLVA_SDK_TLV_TRANSLATE_MODEL_LOADER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/error.h"
#include "platform/foundation/object.h"
#include "platform/foundation/url.h"
#include "sdk/tlv_context.h"
#include "sdk/tlv_translate_language.h"

class TLVExponentialBackoff;
class TLVModelDownloadConditions;
class TLVTranslateRemoteModel;

inline constexpr char TLVTranslateRootDirectoryName[] = "com.ostrand.tolva.nl.translate";
inline constexpr char TLVTranslateLegacyRootDirectoryName[] = "com.ostrand.sorbelml.nl.translate";
// The package format the dictionary directory is named after.
inline constexpr char TLVTranslateDictionaryFormat[] = "25";

inline constexpr char TLVTranslateModelLoadingDidCompleteNotification[] =
    "com.tolva.nl.translate.model-loading-did-complete";
inline constexpr char TLVTranslateModelLoaderUserInfoErrorKey[] = "error";

class TLVTranslateModelLoader : public platform::foundation::Object {
 public:
  static constexpr char kQueueLabel[] = "com.ostrand.tolva.nl.translate.modelloader";

  // Reports the outcome of one step; called exactly once.
  using Completion = std::function<void(platform::foundation::ErrorPtr error)>;
  // Fetches the package archive for a load and reports the downloaded
  // archive's path (none when the installed package is current) or an error.
  // Stands in for the model downloader of the zip model.
  using DownloadStep = std::function<void(
      TLVTranslateModelLoader& loader, const std::shared_ptr<TLVModelDownloadConditions>& conditions,
      std::function<void(std::optional<std::string> archivePath,
                         platform::foundation::ErrorPtr error)>
          done)>;

  // The registered loader of the model's language (internal code, so "he"
  // and "iw" share one) and the context; none for English.
  static std::shared_ptr<TLVTranslateModelLoader> translateModelLoaderForTranslateModel(
      const std::shared_ptr<TLVTranslateRemoteModel>& model,
      const std::shared_ptr<TLVContext>& context);
  static void clearTranslateModelLoaderInstances();

  // English always; otherwise whether the dictionary directory is reachable.
  static bool isLanguageModelAvailableForLanguage(absl::string_view language,
                                                  const std::shared_ptr<TLVContext>& context);

  // "<internal code>|<context name>".
  static std::string keyForLanguage(absl::string_view language,
                                    const std::shared_ptr<TLVContext>& context);
  // <application support>/com.ostrand.tolva.nl.translate
  static platform::foundation::Url translateRootDirectoryURL();
  // <application support>/com.ostrand.sorbelml.nl.translate
  static platform::foundation::Url translateLegacyRootDirectoryURL();
  // The pair name and the context's name joined by "_" ("de_en___TOLVA_DEFAULT").
  static std::string modelDirectoryNameForLanguage(absl::string_view language,
                                                   const std::shared_ptr<TLVContext>& context);
  // The translate root / the pair directory's name.
  static platform::foundation::Url modelDirectoryURLForLanguage(
      absl::string_view language, const std::shared_ptr<TLVContext>& context);
  // The pair directory / "dict.<pair>_25".
  static platform::foundation::Url modelDictionaryURLForLanguage(
      absl::string_view language, const std::shared_ptr<TLVContext>& context);
  // "dict.<pair>_25".
  static std::string dictionaryDirectoryNameForPair(absl::string_view pair);
  // The name of the package archive's model: "translate:<pair>:_zip".
  static std::string zipFileModelNameForLanguage(absl::string_view language);

  // Queues the move of packages from the legacy directory on the loader
  // queue and returns.
  static void migrateLegacyDataForContext(const std::shared_ptr<TLVContext>& context);

  static std::shared_ptr<platform::dispatch::Queue> modelLoaderDispatchQueue();
  // The process-wide backoff of all loaders.
  static std::shared_ptr<TLVExponentialBackoff> exponentialBackoff();
  // Replaces the process-wide backoff (tests observe the delays through it).
  static void setExponentialBackoff(std::shared_ptr<TLVExponentialBackoff> backoff);

  TLVTranslateModelLoader(TLVTranslateLanguage language, const std::shared_ptr<TLVContext>& context);

  // Starts a load; its only report is the loading-complete notification.
  void loadWithConditions(std::shared_ptr<TLVModelDownloadConditions> conditions);

  // The pair directory is reachable.
  bool isModelDownloaded();

  // Removes the pair directory, on the loader queue; the completion runs on
  // the main thread.
  void deleteDownloadedModelWithCompletion(Completion completion);

  // What a finished download hands over: an error, nothing (the installed
  // package is current) or the archive, which is unpacked beside the pair
  // directory and swapped into place, then removed.
  void didCompleteDownload(std::optional<std::string> archivePath,
                           platform::foundation::ErrorPtr error, Completion completion);

  // Installs an unpacked package: `unpackedDirectory` must hold the
  // dictionary directory and lie on the file system of the translate root.
  // The previous pair directory is kept until the new one is in place and
  // is restored when the swap fails.
  bool moveTranslateRemoteModelAtURL(const platform::foundation::Url& unpackedDirectory,
                                     platform::foundation::ErrorPtr* error);

  void markModelLoadingCompleteWithError(platform::foundation::ErrorPtr error,
                                         Completion completion);

  void setDownloadStep(DownloadStep step);

  const TLVTranslateLanguage& language() const { return language_; }
  const platform::foundation::Url& modelDictionaryURL() const { return model_dictionary_url_; }
  const platform::foundation::Url& modelDirectoryURL() const { return model_directory_url_; }
  std::shared_ptr<TLVContext> context() const { return context_.lock(); }

  std::string Description() const override;

 private:
  std::weak_ptr<TLVTranslateModelLoader> weakSelf();
  void runLoad(std::shared_ptr<TLVModelDownloadConditions> conditions);

  const TLVTranslateLanguage language_;
  const platform::foundation::Url model_dictionary_url_;
  const platform::foundation::Url model_directory_url_;
  const std::weak_ptr<TLVContext> context_;
  absl::Mutex mu_;
  DownloadStep download_step_ ABSL_GUARDED_BY(mu_);
};

#endif  // TOLVA_SDK_TLV_TRANSLATE_MODEL_LOADER_H_

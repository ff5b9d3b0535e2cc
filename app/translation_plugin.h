// The "Translation" plugin that the web application calls: four promise
// methods ("deleteDownloadedModel", "downloadModel", "getDownloadedModels",
// "translate") whose arguments it checks before handing them to its
// Translation implementation, and the shaping of their answers.
//
// Registered with the container under the identifier "TranslationPlugin"
// and the JavaScript name "Translation". The container calls load() and the
// methods on its plugin-call queue; answers come from the main thread (SDK
// completions) or at once (argument checks).
#ifndef TOLVA_APP_TRANSLATION_PLUGIN_H_
#define TOLVA_APP_TRANSLATION_PLUGIN_H_

#include <memory>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/webcontainer/plugin.h"
#include "platform/webcontainer/plugin_call.h"

namespace app {

class Translation;

inline constexpr char kTranslationPluginIdentifier[] = "TranslationPlugin";
inline constexpr char kTranslationPluginJsName[] = "Translation";

// The plugin's own messages.
inline constexpr char kErrorLanguageMissing[] = "language must be provided.";
inline constexpr char kErrorTextMissing[] = "text must be provided.";
inline constexpr char kErrorSourceLanguageMissing[] = "sourceLanguage must be provided.";
inline constexpr char kErrorTargetLanguageMissing[] = "targetLanguage must be provided.";
inline constexpr char kErrorDownloadModelFailed[] = "downloadModel failed.";

class TranslationPlugin : public platform::webcontainer::Plugin {
 public:
  using PluginCallPtr = platform::webcontainer::PluginCallPtr;
  using Notification = platform::foundation::Notification;

  TranslationPlugin();
  TranslationPlugin(std::weak_ptr<platform::webcontainer::Bridge> bridge, std::string plugin_id,
                    std::string js_name);
  ~TranslationPlugin() override;

  // Creates the implementation and observes the two model-download
  // notifications (on the posting thread) for the rest of the process.
  void load() override;

  // "language" -> resolves with no value.
  void deleteDownloadedModel(const PluginCallPtr& call);
  // "language" -> resolves with no value once the download notification for
  // the language arrives.
  void downloadModel(const PluginCallPtr& call);
  // Resolves {"languages": [codes]}; never rejects.
  void getDownloadedModels(const PluginCallPtr& call);
  // "text", "sourceLanguage", "targetLanguage" -> resolves {"text": ...}.
  void translate(const PluginCallPtr& call);

  // Observers of the download notifications: act only on notifications whose
  // user info holds a TLVTranslateRemoteModel under the remote-model key.
  void handleModelDownloadDidSucceed(const Notification& notification);
  void handleModelDownloadDidFail(const Notification& notification);

  // Null until load() has run.
  Translation* implementation() const { return implementation_.get(); }

  const std::string& errorLanguageMissing() const { return errorLanguageMissing_; }
  const std::string& errorTextMissing() const { return errorTextMissing_; }
  const std::string& errorSourceLanguageMissing() const { return errorSourceLanguageMissing_; }
  const std::string& errorTargetLanguageMissing() const { return errorTargetLanguageMissing_; }
  const std::string& errorDownloadModelFailed() const { return errorDownloadModelFailed_; }

 private:
  std::unique_ptr<Translation> implementation_;
  const std::string errorLanguageMissing_;
  const std::string errorTextMissing_;
  const std::string errorSourceLanguageMissing_;
  const std::string errorTargetLanguageMissing_;
  const std::string errorDownloadModelFailed_;
};

}  // namespace app

#endif  // TOLVA_APP_TRANSLATION_PLUGIN_H_

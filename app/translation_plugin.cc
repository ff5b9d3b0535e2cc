/*
 * Connects the "Translation" plugin's JavaScript calls and the SDK's download notifications to the
 * implementation object. A call method reads its string arguments, rejects at the first missing
 * one, and otherwise hands over a callback that settles the call later. load() has to run first,
 * since it creates the implementation and adds the observers; until then getDownloadedModels
 * resolves with an empty list and the other calls are rejected. Notifications are reduced to their
 * translate model before they are passed on.
 */
#include "app/translation_plugin.h"

#include <utility>
#include <vector>

#include "app/translation.h"
#include "nlohmann/json.hpp"
#include "platform/foundation/object.h"
#include "sdk/core/tlv_model_download_notifications.h"
#include "sdk/core/tlv_translate_remote_model.h"

namespace app {

using platform::foundation::ErrorPtr;
using platform::foundation::NotificationCenter;
using platform::webcontainer::PluginMethod;
using platform::webcontainer::PluginRegistration;
using platform::webcontainer::ReturnType;

namespace {

// Before load() there is nothing to hand calls to.
constexpr char kNotLoaded[] = "The Translation plugin is not loaded.";

// Registration is a side effect of initialising this constant. The methods are all declared as
// promises, so each path through them has to resolve or reject the call, or the script would wait
// forever.
const bool kPluginRegistered = platform::webcontainer::RegisterPlugin(PluginRegistration{
    .identifier = kTranslationPluginIdentifier,
    .js_name = kTranslationPluginJsName,
    .methods =
        {
            PluginMethod::Of("deleteDownloadedModel", &TranslationPlugin::deleteDownloadedModel,
                             ReturnType::kPromise),
            PluginMethod::Of("downloadModel", &TranslationPlugin::downloadModel,
                             ReturnType::kPromise),
            PluginMethod::Of("getDownloadedModels", &TranslationPlugin::getDownloadedModels,
                             ReturnType::kPromise),
            PluginMethod::Of("translate", &TranslationPlugin::translate, ReturnType::kPromise),
        },
    .create = PluginRegistration::Factory<TranslationPlugin>(),
});

// The translate remote model a download notification carries, or null.
std::shared_ptr<TLVTranslateRemoteModel> TranslateModelOf(
    const platform::foundation::Notification& notification) {
  // An empty optional must not be dereferenced. Both handlers drop the notification when they get
  // null.
  if (!notification.user_info.has_value()) return nullptr;
  return platform::foundation::ValueAs<TLVTranslateRemoteModel>(
      *notification.user_info, TLVModelDownloadUserInfoKeyRemoteModel);
}

// Resolves with no value, or rejects with the error's description.
std::function<void(ErrorPtr)> FinishWithoutValue(const TranslationPlugin::PluginCallPtr& call) {
  // `call` is captured by value because the answer can come after the plugin method has returned,
  // when the reference parameter is gone.
  return [call](ErrorPtr error) {
    if (error != nullptr) {
      call->Reject(error->LocalizedDescription());
    } else {
      call->Resolve();
    }
  };
}

}  // namespace

// Both constructors set the same five messages, so a message added to one is needed in the other.
TranslationPlugin::TranslationPlugin()
    : errorLanguageMissing_(kErrorLanguageMissing),
      errorTextMissing_(kErrorTextMissing),
      errorSourceLanguageMissing_(kErrorSourceLanguageMissing),
      errorTargetLanguageMissing_(kErrorTargetLanguageMissing),
      errorDownloadModelFailed_(kErrorDownloadModelFailed) {}

TranslationPlugin::TranslationPlugin(std::weak_ptr<platform::webcontainer::Bridge> bridge,
                                     std::string plugin_id, std::string js_name)
    : Plugin(std::move(bridge), std::move(plugin_id), std::move(js_name)),
      errorLanguageMissing_(kErrorLanguageMissing),
      errorTextMissing_(kErrorTextMissing),
      errorSourceLanguageMissing_(kErrorSourceLanguageMissing),
      errorTargetLanguageMissing_(kErrorTargetLanguageMissing),
      errorDownloadModelFailed_(kErrorDownloadModelFailed) {}

TranslationPlugin::~TranslationPlugin() = default;

void TranslationPlugin::load() {
  (void)kPluginRegistered;
  // shared_from_this() needs an object already owned by a shared_ptr, so this cannot be done in
  // the constructor. The pointer is weak because the plugin owns the implementation, and a strong
  // one back would keep both alive for good.
  std::weak_ptr<TranslationPlugin> weak_self =
      std::static_pointer_cast<TranslationPlugin>(shared_from_this());
  implementation_ = std::make_unique<Translation>(weak_self);
  // The tokens are not kept: the observers stay for the life of the process.
  NotificationCenter& center = NotificationCenter::Default();
  // The observers can outlive the plugin, so they hold it weakly and do nothing once it is gone.
  // While a handler runs, `self` keeps the plugin alive.
  center.AddObserver(TLVModelDownloadDidSucceedNotification, nullptr,
                     [weak_self](const Notification& notification) {
                       if (auto self = weak_self.lock()) {
                         self->handleModelDownloadDidSucceed(notification);
                       }
                     });
  center.AddObserver(TLVModelDownloadDidFailNotification, nullptr,
                     [weak_self](const Notification& notification) {
                       if (auto self = weak_self.lock()) {
                         self->handleModelDownloadDidFail(notification);
                       }
                     });
}

void TranslationPlugin::deleteDownloadedModel(const PluginCallPtr& call) {
  std::optional<std::string> language = call->GetString("language");
  // Arguments are checked before the loaded state, so a call lacking its language gets this
  // message even before load(). Only presence is tested: an empty string returned by GetString
  // goes on.
  if (!language) return call->Reject(errorLanguageMissing_);
  if (implementation_ == nullptr) return call->Reject(kNotLoaded);
  implementation_->deleteDownloadedModel(*language, FinishWithoutValue(call));
}

void TranslationPlugin::downloadModel(const PluginCallPtr& call) {
  std::optional<std::string> language = call->GetString("language");
  if (!language) return call->Reject(errorLanguageMissing_);
  if (implementation_ == nullptr) return call->Reject(kNotLoaded);
  // The promise stays open until a notification for this language arrives, and calls waiting for
  // the same language are settled by the same one. An unsupported code is rejected at once.
  implementation_->downloadModel(*language, FinishWithoutValue(call));
}

void TranslationPlugin::getDownloadedModels(const PluginCallPtr& call) {
  std::vector<std::shared_ptr<TLVTranslateRemoteModel>> models;
  if (implementation_ != nullptr) models = implementation_->getDownloadedModels();
  // Made an array explicitly, since a default json value is null and an empty result would then
  // reach the script as null instead of [].
  nlohmann::json languages = nlohmann::json::array();
  for (const auto& model : models) {
    // A model without a language has no code to report and is left out, so the result can be
    // shorter than `models`.
    if (model->language().has_value()) languages.push_back(*model->language());
  }
  // The nested braces build an object from a key and value pair: for "en" and "de" the result is
  // {"languages":["en","de"]}.
  call->Resolve(nlohmann::json{{"languages", std::move(languages)}});
}

void TranslationPlugin::translate(const PluginCallPtr& call) {
  std::optional<std::string> text = call->GetString("text");
  // The first missing argument decides the message: a call with text but neither language is told
  // about the source language only.
  if (!text) return call->Reject(errorTextMissing_);
  std::optional<std::string> sourceLanguage = call->GetString("sourceLanguage");
  if (!sourceLanguage) return call->Reject(errorSourceLanguageMissing_);
  std::optional<std::string> targetLanguage = call->GetString("targetLanguage");
  if (!targetLanguage) return call->Reject(errorTargetLanguageMissing_);
  if (implementation_ == nullptr) return call->Reject(kNotLoaded);
  implementation_->translate(
      *text, *sourceLanguage, *targetLanguage,
      [call](std::optional<std::string> translated, ErrorPtr error) {
        // The error is looked at first, so a text delivered along with one is ignored.
        if (error != nullptr) return call->Reject(error->LocalizedDescription());
        // With neither text nor error the call still resolves, with an empty string, rather than
        // reading an empty optional.
        call->Resolve(nlohmann::json{{"text", translated.value_or("")}});
      });
}

void TranslationPlugin::handleModelDownloadDidSucceed(const Notification& notification) {
  std::shared_ptr<TLVTranslateRemoteModel> model = TranslateModelOf(notification);
  // The implementation's handler dereferences the model without a check, so null has to stop here.
  if (model == nullptr || implementation_ == nullptr) return;
  implementation_->handleModelDownloadDidSucceed(model);
}

void TranslationPlugin::handleModelDownloadDidFail(const Notification& notification) {
  std::shared_ptr<TLVTranslateRemoteModel> model = TranslateModelOf(notification);
  if (model == nullptr || implementation_ == nullptr) return;
  // Only the model is passed on, so the waiting call is rejected with the plugin's download
  // message and not with details from the notification.
  implementation_->handleModelDownloadDidFail(model);
}

}  // namespace app

// The per-context entry point of model management. It does no work itself:
// each operation goes to the component registered in the context's
// component container for the model's protocol (the translate model manager
// for translate models).
//
//   auto manager = TLVModelManager::modelManager();
//   auto model = TLVTranslateRemoteModel::translateRemoteModelWithLanguage("de");
//   manager->downloadModel(model, std::make_shared<TLVModelDownloadConditions>(true, true));
//   manager->deleteDownloadedModel(model, [](ErrorPtr error) { ... });  // on main
#ifndef TOLVA_SDK_CORE_TLV_MODEL_MANAGER_H_
#define TOLVA_SDK_CORE_TLV_MODEL_MANAGER_H_

#include <memory>
#include <vector>

#include "platform/foundation/object.h"
#include "platform/foundation/progress.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_model_manager_interop.h"
#include "sdk/core/tlv_remote_model.h"
#include "sdk/core/tlv_translate_remote_model.h"

class TLVModelManager : public platform::foundation::Object {
 public:
  // The manager of the default context.
  static std::shared_ptr<TLVModelManager> modelManager();
  // The manager registered under the context's name, made and registered
  // when there is none (or when the registered one's context is gone). A
  // null context is a programming error and ends the process
  // ("TLVContextInvalid").
  static std::shared_ptr<TLVModelManager> modelManagerForContext(
      const std::shared_ptr<TLVContext>& context);
  // Empties the registry.
  static void clearModelManagerInstances();

  // initWithContext: — the context is held weakly.
  explicit TLVModelManager(const std::shared_ptr<TLVContext>& context) : context_(context) {}

  std::shared_ptr<TLVContext> context() const { return context_.lock(); }

  // The component's answer; false when no component serves the model.
  bool isModelDownloaded(const std::shared_ptr<TLVRemoteModel>& model);
  // The component's progress; null, with nothing started, when no component
  // serves the model.
  std::shared_ptr<platform::foundation::Progress> downloadModel(
      const std::shared_ptr<TLVRemoteModel>& model,
      const std::shared_ptr<TLVModelDownloadConditions>& conditions);
  // The component completes on the main thread. When no component serves the
  // model, the completion gets an internal error on the main thread.
  void deleteDownloadedModel(const std::shared_ptr<TLVRemoteModel>& model,
                             TLVErrorCompletion completion);

  // One translate model per supported language whose package is on the
  // device; English needs no package and is always there. Defined with the
  // translate model loader (link sdk_translate_model_loader).
  std::vector<std::shared_ptr<TLVTranslateRemoteModel>> downloadedTranslateModels();

 private:
  std::shared_ptr<TLVModelManagerInterop> componentFor(const TLVRemoteModel& model);

  const std::weak_ptr<TLVContext> context_;
};

#endif  // TOLVA_SDK_CORE_TLV_MODEL_MANAGER_H_

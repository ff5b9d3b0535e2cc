/*
 * Keeps one model manager per context name in a process-wide registry and forwards model
 * operations to components. Each operation looks up the component by the model's protocol in the
 * manager's context, which is held weakly and may be gone. The registry has its own mutex, which
 * is not held while an operation is forwarded.
 */
#include "sdk/core/tlv_model_manager.h"

#include <map>
#include <string>
#include <utility>

#include "absl/base/const_init.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"
#include "sdk/core/tlv_safe_dispatch.h"
#include "sdk/core/tlv_translate_language.h"
#include "sdk/core/tlv_utilities.h"

namespace {

// Constant initialisation makes the mutex usable even from other files' static initialisers.
absl::Mutex registry_mu(absl::kConstInit);

std::map<std::string, std::shared_ptr<TLVModelManager>>& Registry()
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(registry_mu) {
  // Allocated once and never destroyed, so code that runs during process exit can still use it.
  static auto* registry = new std::map<std::string, std::shared_ptr<TLVModelManager>>();
  return *registry;
}

}  // namespace

std::shared_ptr<TLVModelManager> TLVModelManager::modelManager() {
  return modelManagerForContext(TLVContext::defaultContext());
}

// The name alone decides: while the registered manager's context lives, a different context of the
// same name gets that same manager.
std::shared_ptr<TLVModelManager> TLVModelManager::modelManagerForContext(
    const std::shared_ptr<TLVContext>& context) {
  CHECK(context != nullptr) << "TLVContextInvalid: Context must not be nil.";
  const std::string name = context->name();
  absl::MutexLock lock(&registry_mu);
  // The index operator inserts a null entry for a new name, and the reference lets the assignment
  // below fill that entry in place.
  std::shared_ptr<TLVModelManager>& manager = Registry()[name];
  // A manager whose context is gone could reach no component any more.
  if (manager == nullptr || manager->context() == nullptr) {
    manager = std::make_shared<TLVModelManager>(context);
  }
  return manager;
}

void TLVModelManager::clearModelManagerInstances() {
  // Declared before the lock and so destroyed after it: the dropped managers are released once the
  // mutex is free, and their destruction cannot block on it.
  std::map<std::string, std::shared_ptr<TLVModelManager>> dropped;
  absl::MutexLock lock(&registry_mu);
  dropped.swap(Registry());
}

std::shared_ptr<TLVModelManagerInterop> TLVModelManager::componentFor(
    const TLVRemoteModel& model) {
  // The strong reference keeps the context and its container alive during the lookup.
  std::shared_ptr<TLVContext> context = context_.lock();
  if (context == nullptr) return nullptr;
  auto component = context->container().instanceFor<TLVModelManagerInterop>(model.protocol());
  if (component == nullptr) {
    LOG(ERROR) << "No component manages the model " << model.Description() << " (protocol "
               << (model.protocol() ? model.protocol()->name() : kTLVNullDescription) << ").";
  }
  return component;
}

bool TLVModelManager::isModelDownloaded(const std::shared_ptr<TLVRemoteModel>& model) {
  if (model == nullptr) return false;
  auto component = componentFor(*model);
  return component != nullptr && component->isModelDownloaded(model);
}

std::shared_ptr<platform::foundation::Progress> TLVModelManager::downloadModel(
    const std::shared_ptr<TLVRemoteModel>& model,
    const std::shared_ptr<TLVModelDownloadConditions>& conditions) {
  if (model == nullptr) return nullptr;
  auto component = componentFor(*model);
  if (component == nullptr) return nullptr;
  // The conditions go on unchecked, so a null pointer reaches the component as it is.
  return component->downloadModel(model, conditions);
}

void TLVModelManager::deleteDownloadedModel(const std::shared_ptr<TLVRemoteModel>& model,
                                            TLVErrorCompletion completion) {
  // A null model and a model without a component take the same path below, so a completion is
  // answered in both cases.
  auto component = model != nullptr ? componentFor(*model) : nullptr;
  if (component != nullptr) {
    component->deleteDownloadedModel(model, std::move(completion));
    return;
  }
  // Without a component the call would otherwise never finish.
  if (!completion) return;
  TLVSafeCompleteOnMain(std::move(completion),
                        TLVMissingComponentError(model != nullptr ? model->protocol() : nullptr));
}

/*
 * Creates contexts, each owning one component container, and keeps the default one in a slot
 * guarded by a mutex. defaultContext() fills the slot when it is empty and deleteContext() empties
 * it, while a caller's own pointer keeps the old context alive. The name is not stored but asked
 * of the container on each call.
 */
#include "sdk/core/tlv_context.h"

#include "absl/base/const_init.h"
#include "absl/strings/str_format.h"
#include "absl/synchronization/mutex.h"
#include "sdk/core/tlv_persistence_key_interop.h"

namespace {

// Guards the default context, as the lock on the context class does.
absl::Mutex context_class_mu(absl::kConstInit);

std::shared_ptr<TLVContext>& DefaultContextSlot() ABSL_EXCLUSIVE_LOCKS_REQUIRED(context_class_mu) {
  static auto* slot = new std::shared_ptr<TLVContext>();
  return *slot;
}

}  // namespace

std::shared_ptr<TLVContext> TLVContext::defaultContext() {
  // Held while Make() runs, so that racing first callers get the same context.
  absl::MutexLock lock(&context_class_mu);
  std::shared_ptr<TLVContext>& slot = DefaultContextSlot();
  if (slot == nullptr) slot = Make();
  return slot;
}

// The context must be owned by a shared_ptr before the container takes its weak pointer, and
// container_ must be set before eager components are made, because their blocks may reach it
// through the context.
std::shared_ptr<TLVContext> TLVContext::Make() {
  auto context = std::make_shared<TLVContext>(Token{});
  context->container_ = std::make_unique<TLVComponentContainer>(context);
  context->container_->instantiateEagerComponents();
  return context;
}

std::string TLVContext::name() {
  if (auto key = container_->instanceFor<TLVPersistenceKeyInterop>()) {
    return key->persistenceKey();
  }
  return TLVDefaultContextName;
}

void TLVContext::deleteContext() {
  std::shared_ptr<TLVContext> forgotten;
  {
    absl::MutexLock lock(&context_class_mu);
    container_->removeAllCachedInstances();
    forgotten.swap(DefaultContextSlot());
  }
  // The old default context may be destroyed here, outside the lock.
}

std::string TLVContext::Description() const {
  return absl::StrFormat("<TLVContext: %p>", static_cast<const void*>(this));
}

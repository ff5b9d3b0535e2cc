/*
 * Gathers registrants in a process-wide list and turns their components into instances on request.
 * Creating a container without an explicit list runs the registrants known at that moment, so
 * later registrations reach only later containers. A request tries the cache, then runs the
 * creation block of the first matching component and caches the result if the block asks for it.
 * One mutex guards the registrant list and another, one per container, the cache; neither is held
 * while registrants or creation blocks run.
 */
#include "sdk/core/tlv_component_container.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_utilities.h"

namespace {

absl::Mutex registrants_mu(absl::kConstInit);

// Allocated on first use and not destroyed, so static initialisers can register in whatever order
// they run.
std::vector<TLVComponentContainer::Registrant>& Registrants()
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(registrants_mu) {
  static auto* registrants = new std::vector<TLVComponentContainer::Registrant>();
  return *registrants;
}

// Calls the registrants from a copy of the list, so that one may itself register or create a
// container without locking the mutex twice. Registration order is kept, which decides who serves
// a duplicated protocol.
std::vector<TLVComponent> RegisteredComponents() {
  std::vector<TLVComponentContainer::Registrant> registrants;
  {
    absl::MutexLock lock(&registrants_mu);
    registrants = Registrants();
  }
  std::vector<TLVComponent> components;
  for (const auto& registrant : registrants) {
    for (TLVComponent& component : registrant()) components.push_back(std::move(component));
  }
  return components;
}

}  // namespace

bool TLVComponentContainer::registerAsComponentRegistrant(Registrant registrant) {
  absl::MutexLock lock(&registrants_mu);
  Registrants().push_back(std::move(registrant));
  return true;
}

TLVComponentContainer::TLVComponentContainer(std::weak_ptr<TLVContext> context)
    : TLVComponentContainer(std::move(context), RegisteredComponents()) {}

TLVComponentContainer::TLVComponentContainer(std::weak_ptr<TLVContext> context,
                                             std::vector<TLVComponent> components)
    : context_(std::move(context)), components_(std::move(components)) {}

// The context owns its container, so a strong pointer back would keep both alive for good.
std::shared_ptr<TLVContext> TLVComponentContainer::context() const { return context_.lock(); }

void TLVComponentContainer::instantiateEagerComponents() {
  for (const TLVComponent& component : components_) {
    // Asking for the instance is enough to make it; one whose block does not mark it cacheable is
    // released again at once.
    if (component.instantiationTiming == TLVInstantiationTiming::kAlwaysEager) {
      instanceForProtocol(component.protocol);
    }
  }
}

std::shared_ptr<platform::foundation::Object> TLVComponentContainer::instanceForProtocol(
    const TLVProtocol* protocol) {
  if (protocol == nullptr) return nullptr;
  {
    absl::MutexLock lock(&mu_);
    auto it = cached_.find(protocol);
    if (it != cached_.end()) return it->second;
  }
  const TLVComponent* component = nullptr;
  for (const TLVComponent& candidate : components_) {
    // A component without a creation block is passed over, so a later one for the same protocol
    // can still serve it.
    if (candidate.protocol == protocol && candidate.creationBlock) {
      component = &candidate;
      break;
    }
  }
  if (component == nullptr) return nullptr;
  // Made outside the lock: a component may ask the container for others
  // while it is being made.
  bool is_cacheable = false;
  std::shared_ptr<platform::foundation::Object> instance =
      component->creationBlock(*this, &is_cacheable);
  // Null is not cached even when the block set the flag, so the next request runs the block again.
  if (instance == nullptr || !is_cacheable) return instance;
  absl::MutexLock lock(&mu_);
  // A request racing with this one may have cached its instance first.
  auto [it, inserted] = cached_.emplace(protocol, std::move(instance));
  return it->second;
}

void TLVComponentContainer::removeAllCachedInstances() {
  std::map<const TLVProtocol*, std::shared_ptr<platform::foundation::Object>> dropped;
  {
    absl::MutexLock lock(&mu_);
    dropped.swap(cached_);
  }
  // `dropped` goes out of scope outside the lock, so instances may use the
  // container while they are destroyed.
}

platform::foundation::ErrorPtr TLVMissingComponentError(const TLVProtocol* protocol) {
  const char* name = protocol != nullptr ? protocol->name() : kTLVNullDescription;
  return tlv_internalMLErrorWithDescription(absl::StrCat("No component serves ", name, "."));
}

// Create-by-name registries of the toolkit: one registry per registerable
// base class, filled by start-up initialisers and never shrinking.
//
//   // In the header of the base class:
//   class SentenceFeature : public RegisterableClass<SentenceFeature> {...};
//   POMAR_DECLARE_CLASS_REGISTRY(SentenceFeature);
//   // In one .cc file:
//   POMAR_DEFINE_CLASS_REGISTRY("sentence+index feature function", SentenceFeature);
//
//   // A component declares `static bool RegisterClass();` and its .cc says
//   POMAR_REGISTER_CLASS_COMPONENT(SentenceFeature, "offset", Offset);
//
//   std::unique_ptr<SentenceFeature> f(SentenceFeature::Create("offset"));
//
// The registry macros stand at global scope or in nlp_pomar::mobile; the
// component macro in the namespace of the component. Lookups do not lock.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_REGISTRY_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_REGISTRY_H_

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "nlp/pomar/components/common/mobile/pomar_logging.h"

namespace nlp_pomar {
namespace mobile {
namespace internal {

// Factories of subclasses of T by name, newest first.
template <class T>
class ComponentRegistry {
 public:
  using Factory = T* (*)();

  explicit ComponentRegistry(const char* kind) : kind_(kind) {}
  ComponentRegistry(const ComponentRegistry&) = delete;
  ComponentRegistry& operator=(const ComponentRegistry&) = delete;

  // False, after logging "Duplicate component: " + name, when the name is
  // taken; the registry is then unchanged. `name` is kept, not copied.
  bool Add(const char* name, Factory factory) {
    absl::MutexLock lock(&add_mu_);
    if (Find(name) != nullptr) {
      POMAR_LOG(ERROR) << "Duplicate component: " << name;
      return false;
    }
    Entry* entry = new Entry{name, factory, head_.load(std::memory_order_relaxed)};
    head_.store(entry, std::memory_order_release);
    return true;
  }

  // The factory registered under `name`; null, after logging "Unknown " +
  // kind + " component: " + name, when there is none.
  Factory Lookup(const char* name) const {
    const Entry* entry = Find(name);
    if (entry == nullptr) {
      POMAR_LOG(ERROR) << "Unknown " << kind_ << " component: " << name;
      return nullptr;
    }
    return entry->factory;
  }

  // The registered names, newest first.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Entry* e = head_.load(std::memory_order_acquire); e != nullptr; e = e->next) {
      names.push_back(e->name);
    }
    return names;
  }

  const char* kind() const { return kind_; }

 private:
  struct Entry {
    const char* name;
    Factory factory;
    Entry* next;
  };

  const Entry* Find(const char* name) const {
    for (const Entry* e = head_.load(std::memory_order_acquire); e != nullptr; e = e->next) {
      if (std::strcmp(e->name, name) == 0) return e;
    }
    return nullptr;
  }

  const char* const kind_;
  absl::Mutex add_mu_;
  // Entries are never removed; readers walk the list without a lock.
  std::atomic<Entry*> head_{nullptr};
};

// Adds Component's default-constructing factory to Base's registry; logs
// "Problem registering " + name when the registry refuses it.
template <class Base, class Component>
bool AddComponentToRegistry(const char* name) {
  const bool added = Base::registry()->Add(name, []() -> Base* { return new Component(); });
  if (!added) POMAR_LOG(ERROR) << "Problem registering " << name;
  return added;
}

}  // namespace internal

// Base of every class that is created by name.
template <class T>
class RegisterableClass {
 public:
  using Registry = internal::ComponentRegistry<T>;

  // The registry of T: made on first use, lives until the process ends.
  // Defined once per T by POMAR_DEFINE_CLASS_REGISTRY.
  static Registry* registry();

  // A new object of the class registered under `name` (owned by the
  // caller); null, after logging "Unknown RegisterableClass " + name, when
  // none is.
  static T* Create(const std::string& name) {
    typename Registry::Factory factory = registry()->Lookup(name.c_str());
    if (factory == nullptr) {
      POMAR_LOG(ERROR) << "Unknown RegisterableClass " << name;
      return nullptr;
    }
    return factory();
  }
};

}  // namespace mobile
}  // namespace nlp_pomar

#define POMAR_DECLARE_CLASS_REGISTRY(base)                                    \
  template <>                                                                 \
  ::nlp_pomar::mobile::RegisterableClass<base>::Registry*                     \
  ::nlp_pomar::mobile::RegisterableClass<base>::registry()

#define POMAR_DEFINE_CLASS_REGISTRY(kind, base)                                \
  template <>                                                                 \
  ::nlp_pomar::mobile::RegisterableClass<base>::Registry*                     \
  ::nlp_pomar::mobile::RegisterableClass<base>::registry() {                  \
    static Registry* const registry = new Registry(kind);                     \
    return registry;                                                          \
  }

// Defines component::RegisterClass() (which adds the class once per
// process) and a start-up initialiser that runs it. `component` is a plain
// class name, unique in its folder.
#define POMAR_REGISTER_CLASS_COMPONENT(base, name, component)                  \
  bool component::RegisterClass() {                                           \
    static const bool registered =                                            \
        ::nlp_pomar::mobile::internal::AddComponentToRegistry<base, component>(name); \
    return registered;                                                        \
  }                                                                           \
  [[maybe_unused]] static const bool pomar_registered_##component = component::RegisterClass()

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_REGISTRY_H_

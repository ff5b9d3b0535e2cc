// Component factories: a component-spec text in, a ready component out. A
// factory finds the type the spec names in the component registrar, creates
// it, hands it its spec object, initialises it with the spec's options and
// keeps it, so that the same spec text, or the short name of a spec it
// holds, yields the same instance for as long as the factory lives.
//
//   nlp::ComponentFactory<Interface> factory;
//   ASSIGN_OR_RETURN(Interface* c, factory.CreateComponentWithStatus("Type/short:x=1"));
//   factory.GetComponent("short");   // the same c; the factory owns it
//
// One template serves every group; a group's interface T must provide
//   absl::Status Initialize(absl::string_view options);
//   void SetSpec(std::unique_ptr<SpecT> spec);   // for the spec class used
//   std::string GetShortName() const;
// Spec texts come from packages: every failure (malformed spec, type not
// registered, failed initialisation, short name already taken) is a status,
// and a component that is not kept is destroyed.
//
// Creation of one spec text is serialised by a mutex of that text, so two
// threads asking for it get one instance; different specs are created in
// parallel. Look-ups take the factory's lock shared. Clear and destruction
// must not overlap a creation.
//
// NLPComponentFactoryImpl also keeps the process-wide table of shared
// components, counted by reference, for factories that share one instance
// of a name and options between their users. NLPComponentFactory<T>, the
// older template, creates components the caller owns, or shares them
// through that table:
//
//   NLPComponentFactory<Interface> factory;
//   ASSIGN_OR_RETURN(std::unique_ptr<Interface> c, factory.Create("Type:x=1"));
//   ASSIGN_OR_RETURN(Interface* shared, factory.CreateShared("Type", "x=1"));
//   NLPComponentFactory<Interface>::ReleaseShared(shared);
#ifndef TOLVA_NLP_COMPONENTS_COMPONENT_FACTORY_H_
#define TOLVA_NLP_COMPONENTS_COMPONENT_FACTORY_H_

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "absl/base/const_init.h"
#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "nlp/common/nlp_component_registrar.h"
#include "nlp/components/component_factory_class.h"
#include "nlp/components/component_spec.h"

namespace nlp {

class NLPComponentFactoryImpl {
 public:
  // type = the spec up to its first ":" (all of it without one), options =
  // the rest; false for an empty type. Both outputs must be given.
  static bool ParseSpec(absl::string_view spec, std::string* type, std::string* options);

  // The registered name of `group` that `type` stands for: `type` itself,
  // type + suffix, that title-cased, or type upper-cased + suffix, the first
  // that is registered. When none is, logs a warning listing the group's
  // types and returns false.
  static bool FindValidTypeImpl(absl::string_view group, absl::string_view type,
                                absl::string_view suffix, std::string* valid_type);

  // group + "::" + name + ":" + options.
  static std::string FullName(absl::string_view group, absl::string_view name,
                              absl::string_view options);

  // Guards the shared-component table.
  static absl::Mutex create_shared_lock_;

  // The shared component of group, name and options, created (and
  // `*is_new` = true) on first request, null when the name is not
  // registered; every non-null result counts one reference. The caller
  // initialises a new component.
  static RegistrableNLPComponent* CreateSharedNoInitializeImpl(absl::string_view group,
                                                               absl::string_view name,
                                                               absl::string_view options,
                                                               bool* is_new)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(create_shared_lock_);
  // Drops one reference and destroys the component with the last one;
  // false (logged) for a component that is not shared.
  static bool ReleaseSharedImpl(RegistrableNLPComponent* component)
      ABSL_LOCKS_EXCLUDED(create_shared_lock_);
  static bool ReleaseSharedLocked(RegistrableNLPComponent* component)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(create_shared_lock_);

 protected:
  NLPComponentFactoryImpl() = default;

  // A spec for a message: data blocks (models, often megabytes of binary)
  // are shown by their place only.
  static std::string SpecForMessages(absl::string_view spec);
  // The texts of the factories' failures.
  static absl::Status UnknownTypeError(absl::string_view group, absl::string_view spec);
  static absl::Status DoubleInsertionError(absl::string_view group, absl::string_view spec);
  static absl::Status DoubleShortNameError(absl::string_view group, absl::string_view spec,
                                           absl::string_view short_name,
                                           const std::set<std::string>& short_names);
  static absl::Status MissingComponentError(absl::string_view group, absl::string_view key,
                                            const std::set<std::string>& short_names);
  static void LogCreationFailure(const absl::Status& status);
};

// Type matching and creation for the group of interface T.
template <typename T>
class NLPComponentFactoryWithStatus : public NLPComponentFactoryImpl {
 public:
  NLPComponentFactoryWithStatus() : type_suffix_(NLPComponentRegistrar<T>::kGroupName) {}
  virtual ~NLPComponentFactoryWithStatus() = default;

  bool FindValidType(absl::string_view type, std::string* valid_type) const {
    return FindValidTypeImpl(NLPComponentRegistrar<T>::kGroupName, type, type_suffix_, valid_type);
  }

  // A new, uninitialised T of the matched type (the caller owns it), or
  // null when no type matches.
  T* CreateNoInitialize(absl::string_view type) const {
    std::string valid_type;
    if (!FindValidType(type, &valid_type)) return nullptr;
    return NLPComponentRegistrar<T>::TryCreateByName(valid_type);
  }

 protected:
  // Appended to type names when matching.
  std::string type_suffix_;
};

// The older factory template over interface T, which needs
//   absl::Status Initialize(absl::string_view options);
// A spec here is "Type" or "Type:options". Type names match as in
// NLPComponentFactoryWithStatus (the group name is the suffix).
template <typename T>
class NLPComponentFactory : public NLPComponentFactoryImpl {
 public:
  NLPComponentFactory() = default;
  NLPComponentFactory(const NLPComponentFactory&) = delete;
  NLPComponentFactory& operator=(const NLPComponentFactory&) = delete;
  virtual ~NLPComponentFactory() = default;

  virtual bool FindValidType(absl::string_view type, std::string* valid_type) const {
    return FindValidTypeImpl(NLPComponentRegistrar<T>::kGroupName, type,
                             NLPComponentRegistrar<T>::kGroupName, valid_type);
  }

  // A new component of the spec's type, initialised with its options and
  // owned by the caller. An unknown type is InvalidArgument; a failed
  // initialisation is its status.
  absl::StatusOr<std::unique_ptr<T>> Create(absl::string_view spec) const {
    std::string type, options;
    if (!ParseSpec(spec, &type, &options)) return UnknownTypeError(kGroup(), spec);
    return Create(type, options);
  }
  absl::StatusOr<std::unique_ptr<T>> Create(absl::string_view type,
                                            absl::string_view options) const {
    std::unique_ptr<T> component(CreateNoInitialize(type));
    if (component == nullptr) return UnknownTypeError(kGroup(), type);
    const absl::Status initialized = component->Initialize(options);
    if (!initialized.ok()) return initialized;
    return component;
  }

  // The one instance of the type and options shared by every factory of
  // the group, initialised by its first request; each success counts a
  // reference that ReleaseShared gives back. A failed initialisation
  // leaves no entry.
  absl::StatusOr<T*> CreateShared(absl::string_view spec) const {
    std::string type, options;
    if (!ParseSpec(spec, &type, &options)) return UnknownTypeError(kGroup(), spec);
    return CreateShared(type, options);
  }
  absl::StatusOr<T*> CreateShared(absl::string_view type, absl::string_view options) const
      ABSL_LOCKS_EXCLUDED(create_shared_lock_) {
    std::string valid_type;
    if (!FindValidType(type, &valid_type)) return UnknownTypeError(kGroup(), type);
    absl::MutexLock lock(&create_shared_lock_);
    bool is_new = false;
    RegistrableNLPComponent* shared =
        CreateSharedNoInitializeImpl(kGroup(), valid_type, options, &is_new);
    T* component = dynamic_cast<T*>(shared);
    if (component == nullptr) {
      if (shared != nullptr) ReleaseSharedLocked(shared);
      return UnknownTypeError(kGroup(), type);
    }
    if (is_new) {
      // Initialised under the table's lock: nobody sees it half made.
      const absl::Status initialized = component->Initialize(options);
      if (!initialized.ok()) {
        ReleaseSharedLocked(shared);
        return initialized;
      }
    }
    return component;
  }
  static bool ReleaseShared(T* component) { return ReleaseSharedImpl(component); }

  // A new, uninitialised component of the type (the caller owns it), or
  // null when no type matches.
  T* CreateNoInitialize(absl::string_view type) const {
    std::string valid_type;
    if (!FindValidType(type, &valid_type)) return nullptr;
    return NLPComponentRegistrar<T>::TryCreateByName(valid_type);
  }

 private:
  static absl::string_view kGroup() { return NLPComponentRegistrar<T>::kGroupName; }
};

template <typename T>
class ComponentFactory : protected NLPComponentFactoryWithStatus<T> {
 public:
  // Runs on a creation before anything else happens to the new component
  // (null when the type is not registered); a failure fails the creation.
  template <typename SpecT>
  using Callback = std::function<absl::Status(const SpecT& spec, T* component)>;

  ComponentFactory() = default;
  ComponentFactory(const ComponentFactory&) = delete;
  ComponentFactory& operator=(const ComponentFactory&) = delete;
  ~ComponentFactory() override { Clear(); }

  // The component of `spec` (a spec text, or the short name of one the
  // factory holds), created and kept on first request.
  template <typename SpecT = ComponentWorkerSpec>
  absl::StatusOr<T*> CreateComponentWithStatus(absl::string_view spec,
                                               Callback<SpecT> callback = nullptr);
  // The same; a failure is logged and gives null.
  T* CreateComponent(absl::string_view spec) {
    return CreateComponent<ComponentWorkerSpec>(spec, nullptr);
  }
  template <typename SpecT>
  T* CreateComponent(absl::string_view spec, Callback<SpecT> callback);

  // The component kept under a short name or spec text, or null.
  T* GetComponent(absl::string_view spec_or_short_name) const ABSL_LOCKS_EXCLUDED(mutex_);
  // The same, for callers that cannot go on without it: a missing one is
  // NotFound "Unable to get <group> for spec: '<key>' Existing short names:
  // 'GetShortNames() = [...]'." (the key may come from a package).
  absl::StatusOr<T*> GetComponentOrDie(absl::string_view spec_or_short_name) const
      ABSL_LOCKS_EXCLUDED(mutex_);

  // Keeps `component` under `spec` and its short name; when either is taken
  // the component is destroyed and the failure returned.
  absl::Status RegisterComponent(absl::string_view spec, std::unique_ptr<T> component)
      ABSL_LOCKS_EXCLUDED(mutex_);

  // The mutex that serialises creations of `spec`, made on first request.
  absl::Mutex* GetMutexForSpec(absl::string_view spec) const ABSL_LOCKS_EXCLUDED(mutex_);

  std::set<std::string> GetShortNames() const ABSL_LOCKS_EXCLUDED(mutex_) {
    absl::ReaderMutexLock lock(&mutex_);
    return ShortNamesLocked();
  }

  // Calls (component->*method)(argument) on every component.
  template <typename Method, typename Arg>
  void Apply(Method method, Arg&& argument) const ABSL_LOCKS_EXCLUDED(mutex_) {
    absl::ReaderMutexLock lock(&mutex_);
    for (const auto& entry : components_) (entry.second.get()->*method)(argument);
  }

  // Destroys every component and per-spec mutex, then runs `callback`
  // (still under the factory's lock).
  void Clear(const std::function<void()>& callback = nullptr) ABSL_LOCKS_EXCLUDED(mutex_);

  // The process-wide factory of the group: made on first use, never
  // destroyed.
  static ComponentFactory* GetSingletonFactory();
  // A factory shared by everyone who holds it at the same time; once the
  // last holder lets go it goes with its components, and the next request
  // starts an empty one.
  static std::shared_ptr<ComponentFactory> GetSharedFactory();

 private:
  std::set<std::string> ShortNamesLocked() const ABSL_SHARED_LOCKS_REQUIRED(mutex_) {
    std::set<std::string> names;
    for (const auto& entry : shortnames_) names.insert(entry.first);
    return names;
  }

  // Spec text to component.
  absl::flat_hash_map<std::string, std::unique_ptr<T>> components_ ABSL_GUARDED_BY(mutex_);
  // Short name to spec text.
  absl::flat_hash_map<std::string, std::string> shortnames_ ABSL_GUARDED_BY(mutex_);
  mutable absl::Mutex mutex_;
  mutable absl::flat_hash_map<std::string, std::unique_ptr<absl::Mutex>> spec_mutexes_
      ABSL_GUARDED_BY(mutex_);

  static absl::Mutex shared_factory_mutex_;
};

// ---- Implementation ------------------------------------------------------------

template <typename T>
ABSL_CONST_INIT absl::Mutex ComponentFactory<T>::shared_factory_mutex_(absl::kConstInit);

template <typename T>
template <typename SpecT>
absl::StatusOr<T*> ComponentFactory<T>::CreateComponentWithStatus(absl::string_view spec,
                                                                  Callback<SpecT> callback) {
  absl::MutexLock spec_lock(GetMutexForSpec(spec));
  if (T* existing = GetComponent(spec)) return existing;

  absl::StatusOr<SpecT> spec_object = SpecT::Create(spec);
  if (!spec_object.ok()) return spec_object.status();
  std::unique_ptr<T> component(this->CreateNoInitialize(spec_object->GetName()));
  if (callback) {
    const absl::Status called = callback(*spec_object, component.get());
    if (!called.ok()) return called;
  }
  if (component == nullptr) {
    return NLPComponentFactoryImpl::UnknownTypeError(NLPComponentRegistrar<T>::kGroupName, spec);
  }
  const std::string options = spec_object->GetOptions();
  component->SetSpec(std::make_unique<SpecT>(*std::move(spec_object)));
  const absl::Status initialized = component->Initialize(options);
  if (!initialized.ok()) return initialized;
  T* const kept = component.get();
  const absl::Status registered = RegisterComponent(spec, std::move(component));
  if (!registered.ok()) return registered;
  return kept;
}

template <typename T>
template <typename SpecT>
T* ComponentFactory<T>::CreateComponent(absl::string_view spec, Callback<SpecT> callback) {
  absl::StatusOr<T*> component = CreateComponentWithStatus<SpecT>(spec, std::move(callback));
  if (!component.ok()) {
    NLPComponentFactoryImpl::LogCreationFailure(component.status());
    return nullptr;
  }
  return *component;
}

template <typename T>
T* ComponentFactory<T>::GetComponent(absl::string_view spec_or_short_name) const {
  absl::ReaderMutexLock lock(&mutex_);
  absl::string_view spec = spec_or_short_name;
  const auto named = shortnames_.find(spec_or_short_name);
  if (named != shortnames_.end()) spec = named->second;
  const auto found = components_.find(spec);
  return found == components_.end() ? nullptr : found->second.get();
}

template <typename T>
absl::StatusOr<T*> ComponentFactory<T>::GetComponentOrDie(
    absl::string_view spec_or_short_name) const {
  if (T* component = GetComponent(spec_or_short_name)) return component;
  return NLPComponentFactoryImpl::MissingComponentError(NLPComponentRegistrar<T>::kGroupName,
                                                        spec_or_short_name, GetShortNames());
}

template <typename T>
absl::Status ComponentFactory<T>::RegisterComponent(absl::string_view spec,
                                                    std::unique_ptr<T> component) {
  const std::string short_name = component->GetShortName();
  absl::WriterMutexLock lock(&mutex_);
  if (components_.contains(spec)) {
    return NLPComponentFactoryImpl::DoubleInsertionError(NLPComponentRegistrar<T>::kGroupName,
                                                         spec);
  }
  if (shortnames_.contains(short_name)) {
    return NLPComponentFactoryImpl::DoubleShortNameError(NLPComponentRegistrar<T>::kGroupName, spec,
                                                         short_name, ShortNamesLocked());
  }
  components_.emplace(std::string(spec), std::move(component));
  shortnames_.emplace(short_name, std::string(spec));
  return absl::OkStatus();
}

template <typename T>
absl::Mutex* ComponentFactory<T>::GetMutexForSpec(absl::string_view spec) const {
  absl::WriterMutexLock lock(&mutex_);
  std::unique_ptr<absl::Mutex>& mutex = spec_mutexes_[spec];
  if (mutex == nullptr) mutex = std::make_unique<absl::Mutex>();
  return mutex.get();
}

template <typename T>
void ComponentFactory<T>::Clear(const std::function<void()>& callback) {
  absl::WriterMutexLock lock(&mutex_);
  components_.clear();
  spec_mutexes_.clear();
  shortnames_.clear();
  if (callback) callback();
}

template <typename T>
ComponentFactory<T>* ComponentFactory<T>::GetSingletonFactory() {
  static ComponentFactory* const factory = new typename ComponentFactoryClass<T>::type();
  return factory;
}

template <typename T>
std::shared_ptr<ComponentFactory<T>> ComponentFactory<T>::GetSharedFactory() {
  absl::MutexLock lock(&shared_factory_mutex_);
  static std::weak_ptr<ComponentFactory>* const current = new std::weak_ptr<ComponentFactory>();
  std::shared_ptr<ComponentFactory> factory = current->lock();
  if (factory == nullptr) {
    factory = std::make_shared<typename ComponentFactoryClass<T>::type>();
    *current = factory;
  }
  return factory;
}

}  // namespace nlp

#endif  // TOLVA_NLP_COMPONENTS_COMPONENT_FACTORY_H_

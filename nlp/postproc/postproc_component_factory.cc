/*
 * Creates post-processing components from spec strings and finds them again by spec or by
 * language. CreateComponent parses the spec, makes the object, hands it the spec, initialises it
 * and registers it, in that order, because registration needs both the short name and the
 * language. The base factory owns the components; by_language_ holds plain pointers to them and
 * changes under language_mutex_ together with the base's tables.
 */
#include "nlp/postproc/postproc_component_factory.h"

#include <memory>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "i18n/languages/language_utils.h"

namespace nlp {

PostprocComponentFactory* PostprocComponentFactory::GetSingletonFactory() {
  // The cast relies on ComponentFactoryClass naming this class as the factory type for
  // PostprocComponent.
  return static_cast<PostprocComponentFactory*>(
      ComponentFactory<PostprocComponent>::GetSingletonFactory());
}

PostprocComponent* PostprocComponentFactory::CreateComponent(const std::string& spec) {
  // Held until the return, so a second thread asking for the same spec waits and then finds the
  // component the first one made.
  absl::MutexLock spec_lock(GetMutexForSpec(spec));
  if (PostprocComponent* existing = GetComponent(spec)) return existing;
  VLOG(1) << "Create component with spec: " << spec;
  absl::StatusOr<ComponentWorkerSpec> spec_object = ComponentWorkerSpec::Create(spec);
  std::unique_ptr<PostprocComponent> component;
  if (spec_object.ok()) component.reset(CreateNoInitialize(spec_object->GetName()));
  if (component == nullptr) {
    LOG(ERROR) << "Failed to create PostprocComponent with spec '" << spec << "'";
    return nullptr;
  }
  // Copied out before spec_object is moved from on the next line.
  const std::string options = spec_object->GetOptions();
  component->SetSpec(std::make_unique<ComponentWorkerSpec>(*std::move(spec_object)));
  absl::Status status = component->Initialize(options);
  if (!status.ok()) {
    LOG(ERROR) << "Failed to initialize PostprocComponent with spec '" << spec << "; " << status;
    return nullptr;
  }
  // The unique_ptr still owns the object here, so a refused registration deletes it on return. It
  // is released only once the factory has taken the object over.
  status = RegisterComponent(spec, component.get());
  if (!status.ok()) {
    LOG(ERROR) << "Failed to register PostprocComponent with spec '" << spec << "'; " << status;
    return nullptr;
  }
  return component.release();
}

PostprocComponent* PostprocComponentFactory::GetComponent(
    const i18n::languages::Language& language) const {
  absl::ReaderMutexLock lock(&language_mutex_);
  auto it = by_language_.find(language);
  return it == by_language_.end() ? nullptr : it->second;
}

PostprocComponent* PostprocComponentFactory::GetComponentOrDie(
    const i18n::languages::Language& language) const {
  PostprocComponent* component = GetComponent(language);
  CHECK(component != nullptr) << "Unable to get component for language: "
                              << ::LanguageName(language);
  return component;
}

absl::Status PostprocComponentFactory::RegisterComponent(absl::string_view spec,
                                                         PostprocComponent* component) {
  // Stops the process if the component has no spec yet.
  const std::string short_name = component->GetShortName();
  // Every registration passes here, so the checks below and the base's
  // insertion cannot be overtaken by another registration.
  absl::WriterMutexLock lock(&language_mutex_);
  if (ComponentFactory<PostprocComponent>::GetComponent(spec) != nullptr) {
    return absl::AlreadyExistsError(absl::StrCat("Double insertion of component: ", spec, ". "));
  }
  if (GetShortNames().contains(short_name)) {
    return absl::AlreadyExistsError(absl::StrCat("Double insertion of component: ", spec,
                                                 " and shortname: ", short_name, ". "));
  }
  // A component whose Initialize set no language counts as UNKNOWN_LANGUAGE, and only one such
  // component fits.
  if (by_language_.contains(component->Language())) {
    return absl::AlreadyExistsError(
        absl::StrCat("Double insertion of component for language: ",
                     ::LanguageName(component->Language()), ". "));
  }
  // Wrapped in a unique_ptr only after the checks have passed; wrapped earlier, a refusal would
  // delete an object the caller still owns.
  absl::Status status = ComponentFactory<PostprocComponent>::RegisterComponent(
      spec, std::unique_ptr<PostprocComponent>(component));
  // The checks above leave the base nothing to refuse.
  CHECK_OK(status);
  by_language_.emplace(component->Language(), component);
  return absl::OkStatus();
}

void PostprocComponentFactory::GetAllComponents(
    std::vector<const PostprocComponent*>* components) const {
  // Earlier contents are dropped, and the new order is that of a hash map, so callers cannot rely
  // on it.
  components->clear();
  absl::ReaderMutexLock lock(&language_mutex_);
  // Every registered component has a language entry.
  for (const auto& entry : by_language_) components->push_back(entry.second);
}

void PostprocComponentFactory::ExtractAndClearCounters(
    PostprocComponent::Counters* counters) const {
  // ClearCounters adds to the map it is given, so equal counter names are summed across
  // components.
  Apply(&PostprocComponent::ClearCounters, counters);
}

void PostprocComponentFactory::Clear() {
  // Held over both steps, so no lookup by language can return a pointer to a component the base
  // has already dropped.
  absl::WriterMutexLock lock(&language_mutex_);
  by_language_.clear();
  ComponentFactory<PostprocComponent>::Clear();
}

}  // namespace nlp

// The factory of post-processing components: ComponentFactory with one
// component per language on top of the spec and short-name tables.
//
//   nlp::PostprocComponentFactory* f = nlp::PostprocComponentFactory::GetSingletonFactory();
//   f->CreateComponent("LatinPostprocessor/en:language=ENGLISH");
//   f->GetComponent(i18n::languages::ENGLISH);  // the same component
#ifndef TOLVA_NLP_POSTPROC_POSTPROC_COMPONENT_FACTORY_H_
#define TOLVA_NLP_POSTPROC_POSTPROC_COMPONENT_FACTORY_H_

#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "nlp/components/component_factory.h"
#include "nlp/postproc/postproc_component.h"

namespace nlp {

class PostprocComponentFactory : public ComponentFactory<PostprocComponent> {
 public:
  using ComponentFactory<PostprocComponent>::GetComponent;

  // The same object as ComponentFactory<PostprocComponent>'s.
  static PostprocComponentFactory* GetSingletonFactory();

  // The component of `spec`, created, initialised and registered on first
  // request; null (logged) on failure.
  PostprocComponent* CreateComponent(const std::string& spec) ABSL_LOCKS_EXCLUDED(language_mutex_);
  PostprocComponent* GetComponent(const i18n::languages::Language& language) const
      ABSL_LOCKS_EXCLUDED(language_mutex_);
  // Stops the process when no component serves `language`.
  PostprocComponent* GetComponentOrDie(const i18n::languages::Language& language) const;
  // Keeps `component` under its spec, short name and language and takes it
  // over; on failure nothing is registered and the caller keeps it.
  absl::Status RegisterComponent(absl::string_view spec, PostprocComponent* component)
      ABSL_LOCKS_EXCLUDED(language_mutex_);
  void GetAllComponents(std::vector<const PostprocComponent*>* components) const;
  void ExtractAndClearCounters(PostprocComponent::Counters* counters) const;
  void Clear() ABSL_LOCKS_EXCLUDED(language_mutex_);

 private:
  mutable absl::Mutex language_mutex_;
  absl::flat_hash_map<i18n::languages::Language, PostprocComponent*> by_language_
      ABSL_GUARDED_BY(language_mutex_);
};

}  // namespace nlp

#endif  // TOLVA_NLP_POSTPROC_POSTPROC_COMPONENT_FACTORY_H_

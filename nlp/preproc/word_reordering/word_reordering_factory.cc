/*
 * Forwards its work to components_, adding a logged look-up-then-create step and a process-wide
 * instance.
 */
#include "nlp/preproc/word_reordering/word_reordering_factory.h"

#include "absl/log/log.h"

namespace nlp {

WordReorderingFactory::~WordReorderingFactory() = default;

WordReorderingFactory* WordReorderingFactory::GetSingletonFactory() {
  // A local static is initialised once even under concurrent first calls; as the object is never
  // deleted, its models outlive exit-time destructors.
  static WordReorderingFactory* const factory = new WordReorderingFactory();
  return factory;
}

absl::StatusOr<WordReordering*> WordReorderingFactory::CreateComponent(absl::string_view spec) {
  // Short names match here too: once a model is kept as "fixed", asking for "fixed" returns it
  // without creating or logging.
  if (WordReordering* existing = components_.GetComponent(spec)) return existing;
  LOG(INFO) << "Create component with spec: " << SpecForMessages(spec);
  return components_.CreateComponentWithStatus(spec);
}

WordReordering* WordReorderingFactory::GetComponent(absl::string_view spec_or_short_name) const {
  return components_.GetComponent(spec_or_short_name);
}

absl::Status WordReorderingFactory::RegisterComponent(absl::string_view spec,
                                                      std::unique_ptr<WordReordering> component) {
  return components_.RegisterComponent(spec, std::move(component));
}

void WordReorderingFactory::Clear() { components_.Clear(); }

}  // namespace nlp

// The factory of pre-processing components (group "nlp::PreprocComponent"):
// ComponentFactory<PreprocComponent> with the counters of its components.
//
//   std::shared_ptr<nlp::PreprocComponentFactory> factory =
//       nlp::PreprocComponentFactory::GetSharedFactory();
//   nlp::PreprocComponent* lc = factory->CreateComponent("PreprocLowercaser/lc");
//   if (lc == nullptr) { /* the failure is logged */ }
//   nlp::PreprocComponent::Counters counters;
//   factory->ExtractAndClearCounters(&counters);
#ifndef TOLVA_NLP_PREPROC_PIPELINE_PREPROC_COMPONENT_FACTORY_H_
#define TOLVA_NLP_PREPROC_PIPELINE_PREPROC_COMPONENT_FACTORY_H_

#include <memory>

#include "nlp/components/component_factory.h"
#include "nlp/preproc/pipeline/preproc_component.h"

namespace nlp {

class PreprocComponentFactory : public ComponentFactory<PreprocComponent> {
 public:
  // The same objects as ComponentFactory<PreprocComponent>'s.
  static PreprocComponentFactory* GetSingletonFactory();
  static std::shared_ptr<PreprocComponentFactory> GetSharedFactory();

  // Adds every component's counters to `counters` and clears them.
  void ExtractAndClearCounters(PreprocComponent::Counters* counters) const;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_PIPELINE_PREPROC_COMPONENT_FACTORY_H_

#include "nlp/preproc/pipeline/preproc_component_factory.h"

namespace nlp {

// ComponentFactoryClass<PreprocComponent> makes the base class's objects
// PreprocComponentFactory objects, so the casts are exact.
PreprocComponentFactory* PreprocComponentFactory::GetSingletonFactory() {
  return static_cast<PreprocComponentFactory*>(
      ComponentFactory<PreprocComponent>::GetSingletonFactory());
}

std::shared_ptr<PreprocComponentFactory> PreprocComponentFactory::GetSharedFactory() {
  return std::static_pointer_cast<PreprocComponentFactory>(
      ComponentFactory<PreprocComponent>::GetSharedFactory());
}

void PreprocComponentFactory::ExtractAndClearCounters(PreprocComponent::Counters* counters) const {
  Apply(&PreprocComponent::ClearCounters, counters);
}

}  // namespace nlp

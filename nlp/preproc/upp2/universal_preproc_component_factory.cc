#include "nlp/preproc/upp2/universal_preproc_component_factory.h"

namespace nlp {
namespace universal_preprocessor {

// ComponentFactoryClass<UniversalPreprocComponent> makes the base class's
// objects UniversalPreprocComponentFactory objects, so the casts are exact.
UniversalPreprocComponentFactory* UniversalPreprocComponentFactory::GetSingletonFactory() {
  return static_cast<UniversalPreprocComponentFactory*>(
      ComponentFactory<UniversalPreprocComponent>::GetSingletonFactory());
}

std::shared_ptr<UniversalPreprocComponentFactory>
UniversalPreprocComponentFactory::GetSharedFactory() {
  return std::static_pointer_cast<UniversalPreprocComponentFactory>(
      ComponentFactory<UniversalPreprocComponent>::GetSharedFactory());
}

}  // namespace universal_preprocessor
}  // namespace nlp

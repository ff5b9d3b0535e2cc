// The factory of the universal preprocessor's rule components:
// ComponentFactory<UniversalPreprocComponent>, which keeps every component it
// made under its spec and short name and owns them.
//
//   UniversalPreprocComponentFactory factory;
//   ASSIGN_OR_RETURN(UniversalPreprocComponent* left,
//                    factory.CreateComponentWithStatus("UniversalPreprocLeftOpenings/left"));
//   ASSIGN_OR_RETURN(UniversalPreprocComponent* same, factory.GetComponentOrDie("left"));
#ifndef TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_COMPONENT_FACTORY_H_
#define TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_COMPONENT_FACTORY_H_

#include <memory>

#include "nlp/components/component_factory.h"
#include "nlp/preproc/upp2/universal_preproc_component.h"

namespace nlp {
namespace universal_preprocessor {

class UniversalPreprocComponentFactory : public ComponentFactory<UniversalPreprocComponent> {
 public:
  // The same objects as ComponentFactory<UniversalPreprocComponent>'s.
  static UniversalPreprocComponentFactory* GetSingletonFactory();
  static std::shared_ptr<UniversalPreprocComponentFactory> GetSharedFactory();
};

}  // namespace universal_preprocessor
}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_COMPONENT_FACTORY_H_

// Which class the process-wide factories of a component group are.
//
// ComponentFactory<T>::GetSingletonFactory and GetSharedFactory make one
// object of ComponentFactoryClass<T>::type, ComponentFactory<T> itself by
// default. A group whose factory class derives from ComponentFactory<T> (to
// add members) names it here, beside the declaration of T, so that the base
// and the derived class hand out the same object:
//
//   class PreprocComponentFactory;
//   template <>
//   struct ComponentFactoryClass<PreprocComponent> {
//     using type = PreprocComponentFactory;
//   };
#ifndef TOLVA_NLP_COMPONENTS_COMPONENT_FACTORY_CLASS_H_
#define TOLVA_NLP_COMPONENTS_COMPONENT_FACTORY_CLASS_H_

namespace nlp {

template <typename T>
class ComponentFactory;

template <typename T>
struct ComponentFactoryClass {
  using type = ComponentFactory<T>;
};

}  // namespace nlp

#endif  // TOLVA_NLP_COMPONENTS_COMPONENT_FACTORY_CLASS_H_

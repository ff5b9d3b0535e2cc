// The component registrar: component classes register a creator at start-up
// under a group (the interface they implement) and their type name, and are
// later created from the type named in a component spec.
//
//   // preproc_component.h: the interface and its group
//   class PreprocComponent : public nlp::RegistrableNLPComponent { ... };
//   DECLARE_NLP_COMPONENT_REGISTRAR_GROUP(PreprocComponent);
//   // preproc_component.cc
//   DEFINE_NLP_COMPONENT_REGISTRAR_GROUP(PreprocComponent, "nlp::PreprocComponent");
//
//   // preproc_add_period.cc, inside the class's namespace
//   REGISTER_NLP_COMPONENT(PreprocComponent, PreprocAddPeriod);
//
//   PreprocComponent* c = nlp::NLPComponentRegistrar<PreprocComponent>::TryCreateByName(
//       "PreprocAddPeriod");   // owned by the caller; null when not registered
//
// A second registration of a group and name logs an error and the later
// creator wins. Libraries that hold registrations must be linked whole
// (`tolva_library(... ALWAYSLINK)`), or the linker drops them.
#ifndef TOLVA_NLP_COMMON_NLP_COMPONENT_REGISTRAR_H_
#define TOLVA_NLP_COMMON_NLP_COMPONENT_REGISTRAR_H_

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace nlp {

// The root of everything the registrar creates.
class RegistrableNLPComponent {
 public:
  virtual ~RegistrableNLPComponent();
};

// Makes a new, uninitialised instance; the caller owns it.
using NLPComponentCreator = RegistrableNLPComponent* (*)();

class NLPComponentRegistrarImpl {
 public:
  // Joins group and type name into a key: "nlp::PreprocComponent::PreprocB2A".
  static constexpr char kGroupSeparator[] = "::";

  NLPComponentRegistrarImpl() = delete;

  static void RegisterComponent(const char* group, const char* name,
                                NLPComponentCreator creator);
  static bool IsValidName(absl::string_view group, absl::string_view name);
  // A new instance, or null when group::name is not registered.
  static RegistrableNLPComponent* TryCreateByName(absl::string_view group,
                                                  absl::string_view name);
  // As TryCreateByName; a name that is not registered is NotFound, naming
  // the group's registered members.
  static absl::StatusOr<std::unique_ptr<RegistrableNLPComponent>> CreateByName(
      absl::string_view group, absl::string_view name);
  // The keys (group prefix included) of the group's registrations, in order.
  static std::vector<std::string> ListComponents(absl::string_view group);
};

// The typed face of the registrar for the group of interface T. The group's
// name is defined once with DEFINE_NLP_COMPONENT_REGISTRAR_GROUP; a group used
// without it does not link.
template <typename T>
class NLPComponentRegistrar {
 public:
  static const char* const kGroupName;

  // Null also when the registered creator makes something that is not a T.
  static T* TryCreateByName(absl::string_view name) {
    std::unique_ptr<RegistrableNLPComponent> created(
        NLPComponentRegistrarImpl::TryCreateByName(kGroupName, name));
    T* typed = dynamic_cast<T*>(created.get());
    if (typed != nullptr) created.release();
    return typed;
  }
  static std::vector<std::string> ListComponents() {
    return NLPComponentRegistrarImpl::ListComponents(kGroupName);
  }
};

}  // namespace nlp

// In the header of interface T, at global scope or in namespace nlp.
#define DECLARE_NLP_COMPONENT_REGISTRAR_GROUP(T) \
  template <>                                    \
  const char* const ::nlp::NLPComponentRegistrar<T>::kGroupName

// In one source file, at global scope or in namespace nlp.
#define DEFINE_NLP_COMPONENT_REGISTRAR_GROUP(T, group_name) \
  template <>                                               \
  const char* const ::nlp::NLPComponentRegistrar<T>::kGroupName = group_name

// In the namespace of `Class`, which derives from `Interface`: defines the
// creator __Class__create and registers it at start-up under the class name.
#define REGISTER_NLP_COMPONENT(Interface, Class)                                      \
  static_assert(std::is_base_of_v<::nlp::RegistrableNLPComponent, Interface> &&       \
                    std::is_base_of_v<Interface, Class>,                              \
                #Class " must derive from " #Interface);                              \
  ::nlp::RegistrableNLPComponent* __##Class##__create() {                             \
    return static_cast<Interface*>(new Class());                                      \
  }                                                                                   \
  [[maybe_unused]] static const bool nlp_component_registered_##Class = [] {          \
    ::nlp::NLPComponentRegistrarImpl::RegisterComponent(                              \
        ::nlp::NLPComponentRegistrar<Interface>::kGroupName, #Class, &__##Class##__create); \
    return true;                                                                      \
  }()

#endif  // TOLVA_NLP_COMMON_NLP_COMPONENT_REGISTRAR_H_

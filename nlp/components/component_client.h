// Client components: components that look values up in a named service
// instead of transforming text. A client type derives from ComponentClient,
// registers in the group "nlp::ComponentClient" and is created through
// ComponentClientFactory (component_client_factory.h), which resolves the
// service names of its spec to service ids before initialising it.
//
//   class DictionaryClient : public nlp::ComponentClient {
//    public:
//     absl::Status BatchLookup(absl::string_view key, std::vector<std::string>* results,
//                              bool* flag) override;
//   };
//   REGISTER_NLP_COMPONENT(ComponentClient, DictionaryClient);   // in its .cc
#ifndef TOLVA_NLP_COMPONENTS_COMPONENT_CLIENT_H_
#define TOLVA_NLP_COMPONENTS_COMPONENT_CLIENT_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/common/nlp_component_registrar.h"
#include "nlp/components/component_factory_class.h"
#include "nlp/components/component_spec.h"

namespace nlp {

class ComponentClient : public RegistrableNLPComponent {
 public:
  ComponentClient() = default;
  ComponentClient(const ComponentClient&) = delete;
  ComponentClient& operator=(const ComponentClient&) = delete;
  ~ComponentClient() override;

  // Accepts any options.
  virtual absl::Status Initialize(absl::string_view options);
  // Starts looking `key` up; the results are complete after Wait. The base
  // version fails: every client type provides its own.
  virtual absl::Status BatchLookup(absl::string_view key, std::vector<std::string>* results,
                                   bool* flag);
  // Waits for the lookups started; the base version returns at once.
  virtual void Wait();

  // BatchLookup, then Wait.
  absl::Status Lookup(absl::string_view key, std::vector<std::string>* results);

  // From the spec, which the client must have.
  std::string GetName() const;
  std::string GetShortName() const;
  bool IsSequentialClient() const;
  bool IsStartCondition() const;

  std::set<std::string> GetServiceIds() const { return service_ids_; }

  // Given by the factory before Initialize.
  void SetSpec(std::unique_ptr<ComponentClientSpec> spec) { spec_ = std::move(spec); }
  void SetServiceIds(std::set<std::string> service_ids) { service_ids_ = std::move(service_ids); }

 private:
  std::unique_ptr<ComponentClientSpec> spec_;
  std::set<std::string> service_ids_;
};

class ComponentClientFactory;

// The group's process-wide factory is a ComponentClientFactory.
template <>
struct ComponentFactoryClass<ComponentClient> {
  using type = ComponentClientFactory;
};

}  // namespace nlp

DECLARE_NLP_COMPONENT_REGISTRAR_GROUP(nlp::ComponentClient);

#endif  // TOLVA_NLP_COMPONENTS_COMPONENT_CLIENT_H_

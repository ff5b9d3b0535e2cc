// The factory of client components: ComponentFactory<ComponentClient> with
// a map from service name to service id. A client's spec names services
// (service_name=A|B tries A, then B); the factory gives the client the ids
// of those services before initialising it, and a name without an id fails
// the creation.
//
//   nlp::ComponentClientFactory* factory = nlp::ComponentClientFactory::GetSingletonFactory();
//   factory->AddServices({{"dictionary", "dict-7"}});
//   nlp::ComponentClient* client =
//       factory->CreateComponent("DictionaryClient/dict:service_name=dictionary");
//   client->GetServiceIds();   // {"dict-7"}
#ifndef TOLVA_NLP_COMPONENTS_COMPONENT_CLIENT_FACTORY_H_
#define TOLVA_NLP_COMPONENTS_COMPONENT_CLIENT_FACTORY_H_

#include <map>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "nlp/components/component_client.h"
#include "nlp/components/component_factory.h"
#include "nlp/components/component_spec.h"

namespace nlp {

class ComponentClientFactory : public ComponentFactory<ComponentClient> {
 public:
  ComponentClientFactory();
  ~ComponentClientFactory() override;

  // The same object as ComponentFactory<ComponentClient>'s.
  static ComponentClientFactory* GetSingletonFactory();

  // Adds the services in name order. A name that already has another id
  // keeps it (with a warning) and makes the result false.
  bool AddServices(const std::map<std::string, std::string>& services)
      ABSL_LOCKS_EXCLUDED(service_mutex_);

  // Creation with the spec class ComponentClientSpec and the service ids
  // resolved; a failure is logged and gives null.
  ComponentClient* CreateComponent(absl::string_view spec);
  absl::StatusOr<ComponentClient*> CreateComponentWithStatus(absl::string_view spec);

  // Destroys every client, then resets the service map.
  void Clear();
  // The map becomes the single entry "NONE" -> "NONE".
  void ClearServiceMap() ABSL_LOCKS_EXCLUDED(service_mutex_);

  // The creation callback: gives `client` (when there is one) the ids of
  // the spec's services; fails when a service name has none.
  absl::Status AddServiceIds(const ComponentClientSpec& spec, ComponentClient* client) const
      ABSL_LOCKS_EXCLUDED(service_mutex_);

 private:
  mutable absl::Mutex service_mutex_;
  std::map<std::string, std::string> service_map_ ABSL_GUARDED_BY(service_mutex_);
};

}  // namespace nlp

#endif  // TOLVA_NLP_COMPONENTS_COMPONENT_CLIENT_FACTORY_H_

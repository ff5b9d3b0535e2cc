#include "nlp/components/component_client_factory.h"

#include <set>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "util/status/status_builder.h"

namespace nlp {
namespace {

// "[NONE: NONE, A: 1]"
std::string ServiceMapText(const std::map<std::string, std::string>& services) {
  std::string text;
  for (const auto& [name, id] : services) {
    absl::StrAppend(&text, text.empty() ? "" : ", ", name, ": ", id);
  }
  return absl::StrCat("[", text, "]");
}

}  // namespace

ComponentClientFactory::ComponentClientFactory() { ClearServiceMap(); }

ComponentClientFactory::~ComponentClientFactory() { Clear(); }

ComponentClientFactory* ComponentClientFactory::GetSingletonFactory() {
  // ComponentFactoryClass<ComponentClient> makes the base's object one of
  // this class.
  return static_cast<ComponentClientFactory*>(
      ComponentFactory<ComponentClient>::GetSingletonFactory());
}

bool ComponentClientFactory::AddServices(const std::map<std::string, std::string>& services) {
  absl::WriterMutexLock lock(&service_mutex_);
  bool all_added = true;
  for (const auto& [name, id] : services) {
    const auto held = service_map_.find(name);
    if (held != service_map_.end() && !held->second.empty() && held->second != id) {
      LOG(WARNING) << "service with different id has already been added. "
                   << "service_name: " << name << "\tservice_id: " << held->second;
      all_added = false;
      continue;
    }
    LOG(INFO) << "Add service to client: '" << name << "'\t'" << id << "'";
    service_map_[name] = id;
  }
  return all_added;
}

absl::StatusOr<ComponentClient*> ComponentClientFactory::CreateComponentWithStatus(
    absl::string_view spec) {
  return ComponentFactory<ComponentClient>::CreateComponentWithStatus<ComponentClientSpec>(
      spec, [this](const ComponentClientSpec& spec_object, ComponentClient* client) {
        return AddServiceIds(spec_object, client);
      });
}

ComponentClient* ComponentClientFactory::CreateComponent(absl::string_view spec) {
  absl::StatusOr<ComponentClient*> client = CreateComponentWithStatus(spec);
  if (!client.ok()) {
    LogCreationFailure(client.status());
    return nullptr;
  }
  return *client;
}

void ComponentClientFactory::Clear() {
  ComponentFactory<ComponentClient>::Clear([this] { ClearServiceMap(); });
}

void ComponentClientFactory::ClearServiceMap() {
  absl::WriterMutexLock lock(&service_mutex_);
  service_map_ = {{ComponentClientSpec::kServiceNone, ComponentClientSpec::kServiceNone}};
}

absl::Status ComponentClientFactory::AddServiceIds(const ComponentClientSpec& spec,
                                                   ComponentClient* client) const {
  absl::ReaderMutexLock lock(&service_mutex_);
  std::set<std::string> ids;
  bool missing = false;
  for (const std::string& name : spec.GetServiceNames()) {
    bool found = false;
    for (const absl::string_view alternative : absl::StrSplit(name, '|', absl::SkipEmpty())) {
      VLOG(1) << "Lookup service_name: '" << alternative << "'";
      const auto id = service_map_.find(std::string(alternative));
      if (id == service_map_.end() || id->second.empty()) continue;
      VLOG(1) << "Found matching service_id: " << id->second;
      ids.insert(id->second);
      found = true;
      break;
    }
    if (!found) {
      LOG(WARNING) << "Could not find service for '" << name << "' "
                   << "using spec '" << SpecForMessages(spec.GetSpec()) << "'. Available "
                   << "services are: services = " << ServiceMapText(service_map_);
      missing = true;
    }
  }
  if (missing) {
    return util::FailedPreconditionErrorBuilder()
           << "Missing services. See list above for available ones.";
  }
  if (client != nullptr) client->SetServiceIds(std::move(ids));
  return absl::OkStatus();
}

}  // namespace nlp

/*
 * Holds the process-wide table of plugin types, which RegisterPlugin() fills and the bridge reads
 * to make instances and find methods. A mutex guards the table, while the registrations are handed
 * out as const pointers and read after it is released. That works because an entry is neither
 * changed nor removed once added.
 */
#include "platform/webcontainer/plugin.h"

#include <map>

#include "absl/log/check.h"
#include "absl/synchronization/mutex.h"

namespace platform::webcontainer {
namespace {

struct Registry {
  absl::Mutex mu;
  // Registrations are never removed, so pointers to them stay valid.
  std::map<std::string, std::unique_ptr<PluginRegistration>, std::less<>> by_js_name
      ABSL_GUARDED_BY(mu);
};

Registry& GetRegistry() {
  // Built on first use, so static initialisers in other source files can register in whatever
  // order they run.
  static auto* registry = new Registry;
  return *registry;
}

}  // namespace

absl::string_view ReturnTypeName(ReturnType type) {
  switch (type) {
    case ReturnType::kNone:
      return "none";
    case ReturnType::kPromise:
      return "promise";
    case ReturnType::kCallback:
      return "callback";
  }
  // Reached just for a value outside the enumerators, such as a cast integer.
  return "none";
}

const PluginMethod* PluginRegistration::FindMethod(absl::string_view name) const {
  for (const PluginMethod& method : methods) {
    // The first match wins if a name is listed twice. The pointer refers into the registration's
    // own vector.
    if (method.name == name) return &method;
  }
  return nullptr;
}

bool RegisterPlugin(PluginRegistration registration) {
  CHECK(registration.create) << "plugin " << registration.identifier << " has no factory";
  Registry& registry = GetRegistry();
  absl::MutexLock lock(&registry.mu);
  // The map is keyed by JavaScript name, so a repeated identifier can be found only by scanning; a
  // repeated name shows up in emplace() below.
  for (const auto& [name, existing] : registry.by_js_name) {
    CHECK(existing->identifier != registration.identifier)
        << "plugin identifier " << registration.identifier << " registered twice";
  }
  // Copied first because the registration is moved from in the next statement, and the failure
  // message still needs the name.
  std::string js_name = registration.js_name;
  bool added = registry.by_js_name
                   .emplace(js_name, std::make_unique<PluginRegistration>(std::move(registration)))
                   .second;
  CHECK(added) << "plugin JavaScript name " << js_name << " registered twice";
  return true;
}

std::vector<const PluginRegistration*> RegisteredPlugins() {
  Registry& registry = GetRegistry();
  absl::MutexLock lock(&registry.mu);
  // A snapshot: a plugin registered later gets no instance in a bridge already created, and that
  // bridge rejects its calls.
  std::vector<const PluginRegistration*> result;
  for (const auto& [name, registration] : registry.by_js_name) result.push_back(registration.get());
  return result;
}

const PluginRegistration* FindRegisteredPlugin(absl::string_view js_name) {
  Registry& registry = GetRegistry();
  absl::MutexLock lock(&registry.mu);
  auto it = registry.by_js_name.find(js_name);
  return it == registry.by_js_name.end() ? nullptr : it->second.get();
}

}  // namespace platform::webcontainer

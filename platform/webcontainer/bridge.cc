/*
 * Makes the plugins, keyed by JavaScript name, and turns each incoming call into a task on one
 * serial queue. Create() fills the map and waits for the load() calls before handing the bridge
 * out, so later lookups take no lock. Dispatch() needs both the registration, for its method
 * table, and the bridge's own instance; if either is missing it rejects on the caller's thread
 * without queueing.
 */
#include "platform/webcontainer/bridge.h"

#include <utility>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"

namespace platform::webcontainer {

Bridge::Bridge() : queue_(dispatch::NewSerialQueue(kPluginCallQueueLabel)) {}

std::shared_ptr<Bridge> Bridge::Create() {
  std::shared_ptr<Bridge> bridge(new Bridge);
  for (const PluginRegistration* registration : RegisteredPlugins()) {
    std::shared_ptr<Plugin> plugin =
        registration->create(bridge, registration->identifier, registration->js_name);
    if (plugin == nullptr) {
      // A plugin whose factory returns null is left out of the map, so GetPlugin() gives null and
      // its calls are rejected.
      LOG(ERROR) << "plugin " << registration->identifier << " could not be made";
      continue;
    }
    bridge->plugins_.emplace(registration->js_name, std::move(plugin));
  }
  // Sync() waits for the task, so capturing the local by reference holds.
  bridge->queue_->Sync([&bridge] {
    for (auto& [name, plugin] : bridge->plugins_) {
      plugin->load();
      VLOG(1) << "loaded plugin " << plugin->plugin_id() << " as " << name;
    }
  });
  return bridge;
}

std::shared_ptr<Plugin> Bridge::GetPlugin(absl::string_view js_name) const {
  auto it = plugins_.find(js_name);
  return it == plugins_.end() ? nullptr : it->second;
}

void Bridge::Dispatch(const PluginCallPtr& call) {
  const PluginRegistration* registration = FindRegisteredPlugin(call->plugin_name());
  std::shared_ptr<Plugin> plugin = GetPlugin(call->plugin_name());
  if (registration == nullptr || plugin == nullptr) {
    call->Reject(absl::StrCat("plugin \"", call->plugin_name(), "\" is not registered"));
    return;
  }
  const PluginMethod* method = registration->FindMethod(call->method_name());
  if (method == nullptr) {
    call->Reject(absl::StrCat("plugin \"", call->plugin_name(), "\" has no method \"",
                              call->method_name(), "\""));
    return;
  }
  VLOG(1) << "calling " << call->Description();
  // The task owns the plugin, a copy of the function and the call, so none of them depends on the
  // bridge staying alive.
  queue_->Async([plugin = std::move(plugin), invoke = method->invoke, call] { invoke(*plugin, call); });
}

}  // namespace platform::webcontainer

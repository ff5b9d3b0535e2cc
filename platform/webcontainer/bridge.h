// The bridge between the web application and the native plugins: it makes
// one instance of every registered plugin (plugin.h), loads each once, and
// runs each call's method on the plugin-call queue.
//
//   std::shared_ptr<Bridge> bridge = Bridge::Create();
//   bridge->Dispatch(call);  // call->plugin_name(), call->method_name()
#ifndef TOLVA_PLATFORM_WEBCONTAINER_BRIDGE_H_
#define TOLVA_PLATFORM_WEBCONTAINER_BRIDGE_H_

#include <map>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/object.h"
#include "platform/webcontainer/plugin.h"
#include "platform/webcontainer/plugin_call.h"

namespace platform::webcontainer {

// Label of the serial queue on which plugins are loaded and called.
inline constexpr char kPluginCallQueueLabel[] = "com.ostrand.tolva.webcontainer.plugin-calls";

class Bridge : public foundation::Object {
 public:
  // Makes the registered plugins, each with this bridge, its identifier and
  // its JavaScript name, and runs their load() on the plugin-call queue;
  // returns once all are loaded. Not to be called on the plugin-call queue.
  static std::shared_ptr<Bridge> Create();

  // The loaded plugin of `js_name`, or null.
  std::shared_ptr<Plugin> GetPlugin(absl::string_view js_name) const;

  // Queues the call's method on the plugin-call queue. A call naming no
  // registered plugin or no method of it is rejected at once:
  //   plugin "<name>" is not registered
  //   plugin "<name>" has no method "<method>"
  void Dispatch(const PluginCallPtr& call);

  const std::shared_ptr<dispatch::Queue>& plugin_call_queue() const { return queue_; }

 private:
  Bridge();

  const std::shared_ptr<dispatch::Queue> queue_;
  // Written only in Create(), before the bridge is handed out.
  std::map<std::string, std::shared_ptr<Plugin>, std::less<>> plugins_;
};

}  // namespace platform::webcontainer

#endif  // TOLVA_PLATFORM_WEBCONTAINER_BRIDGE_H_

// Plugins of the web-application container: a plugin type is registered
// once under its identifier and its JavaScript name, with a table of the
// methods the web application may call and what each returns. The bridge
// (bridge.h) makes one instance of every registered plugin, calls load() on
// it once and hands it the calls for its JavaScript name.
//
//   class EchoPlugin : public Plugin {
//    public:
//     using Plugin::Plugin;
//     void echo(const PluginCallPtr& call);
//   };
//   // at namespace scope in echo_plugin.cc (library linked ALWAYSLINK):
//   const bool kRegistered = RegisterPlugin(PluginRegistration{
//       .identifier = "EchoPlugin",
//       .js_name = "Echo",
//       .methods = {PluginMethod::Of("echo", &EchoPlugin::echo)},
//       .create = PluginRegistration::Factory<EchoPlugin>(),
//   });
#ifndef TOLVA_PLATFORM_WEBCONTAINER_PLUGIN_H_
#define TOLVA_PLATFORM_WEBCONTAINER_PLUGIN_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "platform/foundation/object.h"
#include "platform/webcontainer/plugin_call.h"

namespace platform::webcontainer {

class Bridge;

class Plugin : public foundation::Object {
 public:
  Plugin() = default;
  Plugin(std::weak_ptr<Bridge> bridge, std::string plugin_id, std::string js_name)
      : bridge_(std::move(bridge)), plugin_id_(std::move(plugin_id)), js_name_(std::move(js_name)) {}

  // Called once, on the container's plugin-call queue, before any method.
  virtual void load() {}

  std::shared_ptr<Bridge> bridge() const { return bridge_.lock(); }
  const std::string& plugin_id() const { return plugin_id_; }
  const std::string& js_name() const { return js_name_; }

 private:
  std::weak_ptr<Bridge> bridge_;
  std::string plugin_id_;
  std::string js_name_;
};

// How a method answers the web application.
enum class ReturnType {
  kNone,      // "none": no answer expected
  kPromise,   // "promise": resolved or rejected once
  kCallback,  // "callback": may answer repeatedly
};

// "none", "promise" or "callback".
absl::string_view ReturnTypeName(ReturnType type);

struct PluginMethod {
  using Invoke = std::function<void(Plugin& plugin, const PluginCallPtr& call)>;

  // An entry calling the member function `method` of plugin type P.
  template <typename P>
  static PluginMethod Of(std::string name, void (P::*method)(const PluginCallPtr&),
                         ReturnType return_type = ReturnType::kPromise) {
    return PluginMethod{std::move(name), return_type,
                        [method](Plugin& plugin, const PluginCallPtr& call) {
                          (static_cast<P&>(plugin).*method)(call);
                        }};
  }

  std::string name;
  ReturnType return_type = ReturnType::kPromise;
  Invoke invoke;
};

struct PluginRegistration {
  using Create = std::function<std::shared_ptr<Plugin>(
      std::weak_ptr<Bridge> bridge, const std::string& identifier, const std::string& js_name)>;

  // A factory using P's constructor (bridge, identifier, JavaScript name).
  template <typename P>
  static Create Factory() {
    return [](std::weak_ptr<Bridge> bridge, const std::string& identifier,
              const std::string& js_name) {
      return std::make_shared<P>(std::move(bridge), identifier, js_name);
    };
  }

  std::string identifier;
  std::string js_name;
  // In the order the plugin declares them.
  std::vector<PluginMethod> methods;
  Create create;

  // The method named `name`, or null.
  const PluginMethod* FindMethod(absl::string_view name) const;
};

// Registers a plugin type. A second registration of an identifier or a
// JavaScript name is fatal. Returns true.
bool RegisterPlugin(PluginRegistration registration);

// The registered plugin types, ordered by JavaScript name.
std::vector<const PluginRegistration*> RegisteredPlugins();

// The registration of `js_name`, or null.
const PluginRegistration* FindRegisteredPlugin(absl::string_view js_name);

}  // namespace platform::webcontainer

#endif  // TOLVA_PLATFORM_WEBCONTAINER_PLUGIN_H_

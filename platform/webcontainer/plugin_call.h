// One call from the web application to a plugin method: the plugin's
// JavaScript name, the method name and the arguments, finished once by
// resolving (with no value or a result object) or rejecting (with a message).
//
//   void MyPlugin::echo(const std::shared_ptr<PluginCall>& call) {
//     std::optional<std::string> text = call->GetString("text");
//     if (!text) return call->Reject("text must be provided.");
//     call->Resolve(nlohmann::json{{"text", *text}});
//   }
//
// May be finished from any thread. Only the first Resolve()/Reject() counts;
// later ones are logged and dropped. A call destroyed unfinished is rejected
// then, so that the caller is not left waiting.
#ifndef TOLVA_PLATFORM_WEBCONTAINER_PLUGIN_CALL_H_
#define TOLVA_PLATFORM_WEBCONTAINER_PLUGIN_CALL_H_

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "absl/strings/string_view.h"
#include "nlohmann/json_fwd.hpp"
#include "platform/foundation/object.h"

namespace platform::webcontainer {

class PluginCall : public foundation::Object {
 public:
  // Receives the outcome: `data` is the result object, or null for no value.
  using OnResolve = std::function<void(const nlohmann::json* data)>;
  using OnReject = std::function<void(const std::string& message)>;

  // `arguments` is a JSON object (anything else counts as no arguments).
  PluginCall(std::string plugin_name, std::string method_name, nlohmann::json arguments,
             OnResolve on_resolve, OnReject on_reject);
  ~PluginCall() override;

  const std::string& plugin_name() const { return plugin_name_; }
  const std::string& method_name() const { return method_name_; }
  const nlohmann::json& arguments() const { return *arguments_; }

  // The string under `key`; none when the key is absent or its value is not
  // a string. An empty string is a value.
  std::optional<std::string> GetString(absl::string_view key) const;

  // Resolves with no value.
  void Resolve();
  // Resolves with a result object of string keys.
  void Resolve(const nlohmann::json& data);
  void Reject(const std::string& message);

  bool is_finished() const { return finished_; }

  // "<plugin>.<method>".
  std::string Description() const override;

 private:
  bool MarkFinished();

  const std::string plugin_name_;
  const std::string method_name_;
  const std::unique_ptr<nlohmann::json> arguments_;
  OnResolve on_resolve_;
  OnReject on_reject_;
  std::atomic<bool> finished_{false};
};

using PluginCallPtr = std::shared_ptr<PluginCall>;

}  // namespace platform::webcontainer

#endif  // TOLVA_PLATFORM_WEBCONTAINER_PLUGIN_CALL_H_

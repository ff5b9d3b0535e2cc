/*
 * Ensures that a call is answered at most once and, if its last owner lets go without answering,
 * rejected. Resolve() and Reject() both pass through MarkFinished(), and whichever comes first
 * runs its callback. Callbacks run on the answering thread.
 */
#include "platform/webcontainer/plugin_call.h"

#include <utility>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "nlohmann/json.hpp"

namespace platform::webcontainer {

// Arguments that are not an object are replaced by an empty one, so [1] becomes {}.
PluginCall::PluginCall(std::string plugin_name, std::string method_name, nlohmann::json arguments,
                       OnResolve on_resolve, OnReject on_reject)
    : plugin_name_(std::move(plugin_name)),
      method_name_(std::move(method_name)),
      arguments_(std::make_unique<nlohmann::json>(
          arguments.is_object() ? std::move(arguments) : nlohmann::json::object())),
      on_resolve_(std::move(on_resolve)),
      on_reject_(std::move(on_reject)) {}

PluginCall::~PluginCall() {
  if (finished_) return;
  LOG(ERROR) << Description() << " was dropped without an answer";
  // Without this, a caller that counts open calls would wait forever.
  if (on_reject_) on_reject_(absl::StrCat(Description(), " was dropped without an answer."));
}

std::optional<std::string> PluginCall::GetString(absl::string_view key) const {
  auto it = arguments_->find(std::string(key));
  if (it == arguments_->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool PluginCall::MarkFinished() {
  // Setting the flag and reading its old value is one step, so of two competing answers just one
  // sees false.
  if (finished_.exchange(true)) {
    LOG(WARNING) << Description() << " was already finished; later answer dropped";
    return false;
  }
  return true;
}

void PluginCall::Resolve() {
  if (!MarkFinished()) return;
  if (on_resolve_) on_resolve_(nullptr);
}

void PluginCall::Resolve(const nlohmann::json& data) {
  if (!MarkFinished()) return;
  // The callback gets a pointer to the caller's data, to be used during the callback and not kept.
  if (on_resolve_) on_resolve_(&data);
}

void PluginCall::Reject(const std::string& message) {
  if (!MarkFinished()) return;
  if (on_reject_) on_reject_(message);
}

std::string PluginCall::Description() const {
  return absl::StrCat(plugin_name_, ".", method_name_);
}

}  // namespace platform::webcontainer

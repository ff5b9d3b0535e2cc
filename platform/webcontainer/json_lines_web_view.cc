/*
 * Runs plugin calls from a text stream and writes their answers to another. Load() starts a thread
 * on which Read() passes each line to HandleLine(), which either answers a malformed line directly
 * or dispatches a PluginCall whose callbacks answer later. pending_ counts the dispatched calls
 * still open, and Read() waits for it to reach zero before the end action. Separate mutexes guard
 * the count and the output.
 */
#include "platform/webcontainer/json_lines_web_view.h"

#include <utility>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "nlohmann/json.hpp"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/application.h"
#include "platform/webcontainer/bridge.h"
#include "platform/webcontainer/plugin_call.h"

namespace platform::webcontainer {
namespace {

using json = nlohmann::json;

// Text that is not UTF-8 is written with replacement characters rather than
// failing the whole answer.
std::string Dump(const json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

}  // namespace

JsonLinesWebView::JsonLinesWebView(std::istream& in, std::ostream& out,
                                   std::function<void()> on_end)
    : in_(in), out_(out), on_end_(std::move(on_end)) {
  if (!on_end_) {
    on_end_ = [] {
      // Looked up when input ends, not at construction, so an application created in between is
      // found.
      if (auto app = ui::Application::Shared()) {
        app->Terminate();
      } else {
        dispatch::StopMainLoop();
      }
    };
  }
}

JsonLinesWebView::~JsonLinesWebView() {
  // Not joinable if Load() was never called. Otherwise the join keeps the view alive while open
  // calls still hold this.
  if (reader_.joinable()) reader_.join();
}

void JsonLinesWebView::Load(const std::shared_ptr<Bridge>& bridge) {
  // Call this once per view: assigning to a std::thread that is still joinable ends the process.
  reader_ = std::thread([this, bridge] { Read(bridge); });
}

void JsonLinesWebView::Read(std::shared_ptr<Bridge> bridge) {
  std::string line;
  while (std::getline(in_, line)) {
    if (absl::StripAsciiWhitespace(line).empty()) continue;
    HandleLine(line, bridge);
  }
  {
    absl::MutexLock lock(&pending_mu_);
    // Await() releases the mutex while it waits and rechecks the condition as others unlock it, so
    // Finished() needs no signal.
    pending_mu_.Await(absl::Condition(+[](int* pending) { return *pending == 0; }, &pending_));
  }
  VLOG(1) << "end of input; every call answered";
  on_end_();
}

void JsonLinesWebView::HandleLine(const std::string& line, const std::shared_ptr<Bridge>& bridge) {
  json message = json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return Answer("null", "rejected", Dump("line is not valid JSON"));
  if (!message.is_object()) {
    return Answer("null", "rejected", Dump("a call must be a JSON object"));
  }
  auto id = message.find("id");
  if (id == message.end()) return Answer("null", "rejected", Dump("call has no \"id\""));
  if (!id->is_number() && !id->is_string()) {
    return Answer("null", "rejected", Dump("\"id\" must be a number or a string"));
  }
  // Kept as JSON text so the answer repeats the id with its type: 1 stays 1, and "two" keeps its
  // quotes.
  std::string id_json = Dump(*id);
  auto plugin = message.find("plugin");
  if (plugin == message.end() || !plugin->is_string()) {
    return Answer(id_json, "rejected", Dump("call has no \"plugin\" name"));
  }
  auto method = message.find("method");
  if (method == message.end() || !method->is_string()) {
    return Answer(id_json, "rejected", Dump("call has no \"method\" name"));
  }
  json args = json::object();
  if (auto it = message.find("args"); it != message.end()) {
    if (!it->is_object()) return Answer(id_json, "rejected", Dump("\"args\" must be a JSON object"));
    args = std::move(*it);
  }

  {
    absl::MutexLock lock(&pending_mu_);
    // Counted before Dispatch(), which may reject the call before it returns; the count thus never
    // drops below zero.
    ++pending_;
  }
  auto call = std::make_shared<PluginCall>(
      plugin->get<std::string>(), method->get<std::string>(), std::move(args),
      [this, id_json](const json* data) {
        // The answer is written before the count falls, so the end action cannot run ahead of the
        // last line. PluginCall runs just one of the two callbacks, once.
        Answer(id_json, "resolved", data == nullptr ? "null" : Dump(*data));
        Finished();
      },
      [this, id_json](const std::string& message) {
        Answer(id_json, "rejected", Dump(message));
        Finished();
      });
  bridge->Dispatch(call);
}

void JsonLinesWebView::Answer(const std::string& id_json, const std::string& key,
                              const std::string& value_json) {
  // The id and value must already be JSON text and the key needs no escaping; 1, "resolved" and
  // null give {"id":1,"resolved":null}.
  std::string line = absl::StrCat("{\"id\":", id_json, ",\"", key, "\":", value_json, "}\n");
  absl::MutexLock lock(&out_mu_);
  out_ << line;
  out_.flush();
}

void JsonLinesWebView::Finished() {
  absl::MutexLock lock(&pending_mu_);
  --pending_;
}

}  // namespace platform::webcontainer

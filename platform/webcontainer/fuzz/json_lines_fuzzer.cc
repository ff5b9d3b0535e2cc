// The line parser of tolva-app: standard input as the JSON-lines web view
// reads it, with an echo plugin behind the bridge. Every line that is not
// blank is answered by exactly one line, a JSON object holding "id" and
// either "resolved" or "rejected".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "absl/strings/ascii.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/notification.h"
#include "nlohmann/json.hpp"
#include "platform/webcontainer/bridge.h"
#include "platform/webcontainer/json_lines_web_view.h"
#include "platform/webcontainer/plugin.h"
#include "platform/webcontainer/plugin_call.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using json = nlohmann::json;
using platform::webcontainer::Plugin;
using platform::webcontainer::PluginCallPtr;

// Covers the forms an answer can take: resolved with data, resolved without data, and rejected.
// Each method answers before it returns.
class FuzzEchoPlugin : public Plugin {
 public:
  using Plugin::Plugin;
  void echo(const PluginCallPtr& call) { call->Resolve(call->arguments()); }
  void text(const PluginCallPtr& call) {
    // A missing "text" and one that is not a string both give no value and are rejected.
    std::optional<std::string> text = call->GetString("text");
    if (!text) return call->Reject("text must be provided.");
    call->Resolve(json{{"text", *text}});
  }
  void nothing(const PluginCallPtr& call) { call->Resolve(); }
};

// Registered during static initialisation, before the target first runs, because Bridge::Create()
// makes instances just of the plugins registered by then.
const bool kFuzzEchoRegistered = platform::webcontainer::RegisterPlugin({
    .identifier = "FuzzEchoPlugin",
    .js_name = "Echo",
    .methods = {platform::webcontainer::PluginMethod::Of("echo", &FuzzEchoPlugin::echo),
                platform::webcontainer::PluginMethod::Of("text", &FuzzEchoPlugin::text),
                platform::webcontainer::PluginMethod::Of("nothing", &FuzzEchoPlugin::nothing)},
    .create = platform::webcontainer::PluginRegistration::Factory<FuzzEchoPlugin>(),
});

}  // namespace

TOLVA_FUZZ_TARGET(json_lines_fuzzer) {
  tolva_fuzz::QuietLogs();
  // One bridge serves all inputs, so plugins are made and loaded once per process.
  static auto* bridge =
      new std::shared_ptr<platform::webcontainer::Bridge>(platform::webcontainer::Bridge::Create());
  const std::string input(reinterpret_cast<const char*>(data), size);

  // Counts the expected answers with the same splitting and blank-line rule as the view. For
  // example, "a\n \nb" gives 2: the middle line is blank, and the last counts without a newline.
  size_t calls = 0;
  {
    std::istringstream lines(input);
    std::string line;
    while (std::getline(lines, line)) {
      if (!absl::StripAsciiWhitespace(line).empty()) ++calls;
    }
  }

  std::istringstream in(input);
  std::ostringstream out;
  absl::Notification ended;
  {
    // The end action replaces the default one, which would stop the application or the main loop.
    // Leaving this scope joins the reading thread before the output is examined.
    platform::webcontainer::JsonLinesWebView view(in, out, [&ended] { ended.Notify(); });
    view.Load(*bridge);
    ended.WaitForNotification();
  }

  std::istringstream answers(out.str());
  std::string answer;
  size_t answered = 0;
  while (std::getline(answers, answer)) {
    ++answered;
    const json parsed = json::parse(answer, nullptr, /*allow_exceptions=*/false);
    // Text that fails to parse becomes a discarded value, not an object, and so fails here. Two
    // members including "id" leave room for one more, which the next check requires to be
    // "resolved" or "rejected".
    FUZZ_CHECK(parsed.is_object() && parsed.size() == 2 && parsed.contains("id"))
        << "not an answer: " << answer;
    FUZZ_CHECK(parsed.contains("resolved") != parsed.contains("rejected")) << answer;
  }
  FUZZ_CHECK(answered == calls) << calls << " calls, " << answered << " answers";
  return kFuzzEchoRegistered ? 0 : 1;
}

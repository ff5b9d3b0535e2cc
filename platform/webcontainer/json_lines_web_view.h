// A web view that speaks JSON lines in place of a web application: each
// input line is one plugin call, each finished call one output line.
//
// Input, one call per line:
//   {"id": <number or string>, "plugin": "<JavaScript name>",
//    "method": "<method>", "args": {<string keys>}}
// ("args" may be left out.) Output, one line per finished call, in the order
// calls finish:
//   {"id":<same id>,"resolved":<result object or null>}
//   {"id":<same id>,"rejected":"<message>"}
// A line that is not a valid call is answered {"id":<id or null>,
// "rejected":"<what is wrong>"} and reading goes on; blank lines are skipped.
// At the end of input the view waits until every call has been answered,
// then runs its end action (by default it terminates the application).
//
// Calls are read on a thread of the view's own and handed to the bridge,
// which runs them on its plugin-call queue; answers may come from any
// thread and are written whole, one at a time, and flushed.
#ifndef TOLVA_PLATFORM_WEBCONTAINER_JSON_LINES_WEB_VIEW_H_
#define TOLVA_PLATFORM_WEBCONTAINER_JSON_LINES_WEB_VIEW_H_

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "platform/webcontainer/web_view.h"

namespace platform::webcontainer {

class JsonLinesWebView : public WebView {
 public:
  // `in` and `out` must outlive the view. `on_end` runs on the reading
  // thread after the last answer; empty means terminating the application.
  JsonLinesWebView(std::istream& in, std::ostream& out, std::function<void()> on_end = nullptr);
  // Waits for the reading thread, which ends only at the end of input.
  ~JsonLinesWebView() override;

  // Starts reading.
  void Load(const std::shared_ptr<Bridge>& bridge) override;

 private:
  void Read(std::shared_ptr<Bridge> bridge);
  void HandleLine(const std::string& line, const std::shared_ptr<Bridge>& bridge);
  // Writes one answer; `id_json` is the id as JSON text ("null" when none).
  void Answer(const std::string& id_json, const std::string& key, const std::string& value_json);
  void Finished();

  std::istream& in_;
  std::ostream& out_;
  std::function<void()> on_end_;
  std::thread reader_;

  absl::Mutex out_mu_;  // one answer line at a time
  absl::Mutex pending_mu_;
  int pending_ ABSL_GUARDED_BY(pending_mu_) = 0;
};

}  // namespace platform::webcontainer

#endif  // TOLVA_PLATFORM_WEBCONTAINER_JSON_LINES_WEB_VIEW_H_

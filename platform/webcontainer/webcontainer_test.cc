/*
 * Checks the web container from the plugin registry up to the line-based web view and the delegate
 * proxies. One test plugin is registered during static initialization, and the tests find it by
 * its JavaScript name, either directly or through a bridge. Calls carry callbacks that write into
 * a local outcome record, so a test can wait for the answer and then compare it. The web view
 * factory, the shared application proxy and the notification center are process-wide, so the tests
 * that change them put them back before they end.
 */
#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "absl/synchronization/notification.h"
#include "gtest/gtest.h"
#include "nlohmann/json.hpp"
#include "platform/dispatch/queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/webcontainer/bridge.h"
#include "platform/webcontainer/bridge_view_controller.h"
#include "platform/webcontainer/delegate_proxies.h"
#include "platform/webcontainer/json_lines_web_view.h"
#include "platform/webcontainer/plugin.h"
#include "platform/webcontainer/plugin_call.h"

namespace platform::webcontainer {
namespace {

using json = nlohmann::json;

// Its methods cover three ways a call can end: `echo` answers with a value, or rejects when the
// text is missing, `nothing` resolves without a value, and `drop` returns without answering.
class EchoPlugin : public Plugin {
 public:
  using Plugin::Plugin;

  void load() override {
    // Counted so that the bridge test can tell one load from a reload; atomic because it is raised
    // on the plugin call queue and read on the test's thread.
    ++loads;
    load_queue = dispatch::CurrentQueueLabel();
  }
  void echo(const PluginCallPtr& call) {
    std::optional<std::string> text = call->GetString("text");
    // Missing and non-string values both end here, since GetString() gives none for either. The
    // JSON lines test relies on this with id "six", which sends no arguments.
    if (!text) return call->Reject("text must be provided.");
    // The queue label goes into the answer so that a test can see where the method ran without
    // sharing state with it.
    call->Resolve(json{{"text", *text}, {"queue", dispatch::CurrentQueueLabel()}});
  }
  void nothing(const PluginCallPtr& call) { call->Resolve(); }
  // Keeps no copy of the pointer, so the call is destroyed once its other holders let go, and its
  // destructor then rejects it.
  void drop(const PluginCallPtr& call) {}

  std::atomic<int> loads{0};
  std::string load_queue;
};

// The initializer runs before the tests do, which lets them look up "Echo" with no set-up. The
// identifier and the JavaScript name differ on purpose here: lookups use "Echo", while plugin_id()
// gives "EchoPlugin". The order of the methods matters, as the registration test reads them by
// index.
const bool kRegistered = RegisterPlugin(PluginRegistration{
    .identifier = "EchoPlugin",
    .js_name = "Echo",
    .methods = {PluginMethod::Of("echo", &EchoPlugin::echo),
                PluginMethod::Of("nothing", &EchoPlugin::nothing),
                PluginMethod::Of("drop", &EchoPlugin::drop, ReturnType::kNone)},
    .create = PluginRegistration::Factory<EchoPlugin>(),
});

// Records how a call ended.
struct Outcome {
  // Notified by whichever callback runs. A Notification may be notified only once, so the record
  // serves a single call.
  absl::Notification done;
  // An empty optional means the call was not resolved, which differs from a resolve without a
  // value.
  std::optional<json> resolved;  // json(nullptr) for no value
  std::optional<std::string> rejected;
};

// The callbacks keep the raw `outcome` pointer, and even destroying an unfinished call writes
// through it, so the outcome must outlive the call.
PluginCallPtr MakeCall(const std::string& plugin, const std::string& method, json args,
                       Outcome* outcome) {
  return std::make_shared<PluginCall>(
      plugin, method, std::move(args),
      [outcome](const json* data) {
        outcome->resolved = data == nullptr ? json(nullptr) : *data;
        // Comes after the value is stored: a thread that wakes from `done` may read the value
        // without further locking.
        outcome->done.Notify();
      },
      [outcome](const std::string& message) {
        outcome->rejected = message;
        outcome->done.Notify();
      });
}

TEST(PluginTest, RegistrationKeepsTheMethodTableInOrder) {
  ASSERT_TRUE(kRegistered);
  const PluginRegistration* registration = FindRegisteredPlugin("Echo");
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(registration->identifier, "EchoPlugin");
  // An ASSERT rather than an EXPECT, because the lines below index into the table and must not run
  // on a shorter one.
  ASSERT_EQ(registration->methods.size(), 3u);
  EXPECT_EQ(registration->methods[0].name, "echo");
  EXPECT_EQ(ReturnTypeName(registration->methods[0].return_type), "promise");
  EXPECT_EQ(ReturnTypeName(registration->methods[2].return_type), "none");
  EXPECT_EQ(registration->FindMethod("missing"), nullptr);
  EXPECT_EQ(FindRegisteredPlugin("Missing"), nullptr);
}

TEST(PluginCallTest, StringArgumentsAndOneAnswerOnly) {
  Outcome outcome;
  // Covers the four cases of GetString(): a plain string, an empty string that still counts as a
  // value, a number and an absent key.
  auto call = MakeCall("Echo", "echo", json{{"s", "x"}, {"empty", ""}, {"n", 3}}, &outcome);
  EXPECT_EQ(call->GetString("s"), "x");
  EXPECT_EQ(call->GetString("empty"), "");
  EXPECT_FALSE(call->GetString("n").has_value());
  EXPECT_FALSE(call->GetString("absent").has_value());
  call->Resolve();
  // Arrives after Resolve(), so it must change nothing: `resolved` stays a JSON null and
  // `rejected` stays empty.
  call->Reject("late");
  EXPECT_TRUE(call->is_finished());
  EXPECT_EQ(outcome.resolved, json(nullptr));
  EXPECT_FALSE(outcome.rejected.has_value());

  Outcome dropped;
  // reset() releases the sole reference, so the destructor rejects the call on this thread and the
  // message can be checked without waiting. The array passed as arguments counts as none.
  MakeCall("Echo", "drop", json::array(), &dropped).reset();
  EXPECT_EQ(dropped.rejected, "Echo.drop was dropped without an answer.");
}

TEST(BridgeTest, LoadsEachPluginOnceAndRunsCallsOnThePluginCallQueue) {
  auto bridge = Bridge::Create();
  auto plugin = std::dynamic_pointer_cast<EchoPlugin>(bridge->GetPlugin("Echo"));
  ASSERT_NE(plugin, nullptr);
  // Read straight after GetPlugin() with no wait, so the test also requires that load() has
  // finished by the time the plugin is handed out.
  EXPECT_EQ(plugin->loads, 1);
  EXPECT_EQ(plugin->load_queue, kPluginCallQueueLabel);
  EXPECT_EQ(plugin->plugin_id(), "EchoPlugin");
  EXPECT_EQ(plugin->js_name(), "Echo");
  EXPECT_EQ(plugin->bridge(), bridge);

  Outcome echoed;
  bridge->Dispatch(MakeCall("Echo", "echo", json{{"text", "hi"}}, &echoed));
  // The method runs on the plugin call queue, so the answer has to be waited for. The time limit
  // turns a lost answer into a failure instead of a hang.
  ASSERT_TRUE(echoed.done.WaitForNotificationWithTimeout(absl::Seconds(10)));
  EXPECT_EQ(echoed.resolved, (json{{"text", "hi"}, {"queue", kPluginCallQueueLabel}}));

  struct Case {
    std::string plugin, method, message;
  };
  // An unknown plugin and an unknown method are both turned down before Dispatch() returns, so no
  // wait is needed here.
  for (const Case& c : {Case{"Nope", "echo", "plugin \"Nope\" is not registered"},
                        Case{"Echo", "nope", "plugin \"Echo\" has no method \"nope\""}}) {
    Outcome outcome;
    bridge->Dispatch(MakeCall(c.plugin, c.method, json::object(), &outcome));
    EXPECT_TRUE(outcome.done.HasBeenNotified());  // at once
    EXPECT_EQ(outcome.rejected, c.message);
  }
  // Still one after the three dispatched calls, so dispatching does not load the plugin again.
  EXPECT_EQ(plugin->loads, 1);
}

// Stores the bridge it is given in a variable owned by the test, which can look at it without
// reaching the view. That variable must outlive the view.
class FakeWebView : public WebView {
 public:
  explicit FakeWebView(std::shared_ptr<Bridge>* loaded) : loaded_(loaded) {}
  void Load(const std::shared_ptr<Bridge>& bridge) override { *loaded_ = bridge; }

 private:
  std::shared_ptr<Bridge>* loaded_;
};

TEST(BridgeViewControllerTest, LoadingTheViewMakesTheBridgeAndStartsTheWebView) {
  std::shared_ptr<Bridge> loaded;
  // Set before the view loads, as the factory is consulted on the way to the web view. The lambda
  // refers to the local `loaded`.
  SetWebViewFactory([&loaded] { return std::make_unique<FakeWebView>(&loaded); });
  auto controller = std::make_shared<BridgeViewController>();
  EXPECT_EQ(controller->bridge(), nullptr);
  controller->LoadViewIfNeeded();
  // The factory is process-wide and refers to a local variable, so it is cleared before the test
  // ends; this also sets up the case without a web view below.
  SetWebViewFactory(nullptr);
  ASSERT_NE(controller->bridge(), nullptr);
  EXPECT_EQ(loaded, controller->bridge());
  EXPECT_NE(controller->bridge()->GetPlugin("Echo"), nullptr);

  // Without a factory there is no web view, but the plugins are loaded.
  auto bare = std::make_shared<BridgeViewController>();
  bare->LoadViewIfNeeded();
  EXPECT_EQ(bare->web_view(), nullptr);
  EXPECT_NE(bare->bridge()->GetPlugin("Echo"), nullptr);
}

TEST(JsonLinesWebViewTest, AnswersEveryLineAndEndsOnceAllCallsAreAnswered) {
  // Thirteen lines hold something and one is blank; thirteen answers are expected, so the blank
  // line gets none. Faults found before a usable id is known are answered with a null id, later
  // ones with the id as it was sent, be it 2, 7.5 or "s".
  std::istringstream in(R"({"id": 1, "plugin": "Echo", "method": "echo", "args": {"text": "a"}}
not json

[1, 2]
{"plugin": "Echo", "method": "echo"}
{"id": true, "plugin": "Echo", "method": "echo"}
{"id": "s", "method": "echo"}
{"id": 2, "plugin": "Echo"}
{"id": 3, "plugin": "Echo", "method": "echo", "args": "text"}
{"id": 4, "plugin": "Nope", "method": "echo"}
{"id": 5, "plugin": "Echo", "method": "nope"}
{"id": "six", "plugin": "Echo", "method": "echo"}
{"id": 7.5, "plugin": "Echo", "method": "nothing"}
{"id": 8, "plugin": "Echo", "method": "drop"}
)");
  std::ostringstream out;
  absl::Notification ended;
  std::vector<std::string> lines;
  {
    // The inner scope destroys the view before its output is read. The streams and `ended` are
    // declared outside it, so they outlive the view that uses them.
    JsonLinesWebView view(in, out, [&] { ended.Notify(); });
    view.Load(Bridge::Create());
    ASSERT_TRUE(ended.WaitForNotificationWithTimeout(absl::Seconds(10)));
  }
  std::istringstream written(out.str());
  for (std::string line; std::getline(written, line);) lines.push_back(line);
  // Answers may come in another order than the lines, since some calls finish on the plugin queue.
  // Both lists are sorted so that only their contents are compared.
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected = {
      R"({"id":1,"resolved":{"queue":"com.ostrand.tolva.webcontainer.plugin-calls","text":"a"}})",
      R"({"id":null,"rejected":"line is not valid JSON"})",
      R"({"id":null,"rejected":"a call must be a JSON object"})",
      R"({"id":null,"rejected":"call has no \"id\""})",
      R"({"id":null,"rejected":"\"id\" must be a number or a string"})",
      R"({"id":"s","rejected":"call has no \"plugin\" name"})",
      R"({"id":2,"rejected":"call has no \"method\" name"})",
      R"({"id":3,"rejected":"\"args\" must be a JSON object"})",
      R"({"id":4,"rejected":"plugin \"Nope\" is not registered"})",
      R"({"id":5,"rejected":"plugin \"Echo\" has no method \"nope\""})",
      R"({"id":"six","rejected":"text must be provided."})",
      R"({"id":7.5,"resolved":null})",
      R"({"id":8,"rejected":"Echo.drop was dropped without an answer."})",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

// Notes what reaches the application proxy and returns false, so the test can see what the scene
// proxy passes on.
class RecordingAppProxy : public ApplicationDelegateProxy {
 public:
  bool applicationOpenUrl(const std::shared_ptr<ui::Application>& app, const foundation::Url& url,
                          const ui::OpenUrlOptions& options) override {
    urls.push_back(url.absolute_string());
    return false;
  }
  bool applicationContinueUserActivity(const std::shared_ptr<ui::Application>& app,
                                       const std::shared_ptr<ui::UserActivity>& activity,
                                       const ui::RestorationHandler& handler) override {
    activities.push_back(activity->activity_type());
    return false;
  }
  std::vector<std::string> urls;
  std::vector<std::string> activities;
};

TEST(DelegateProxiesTest, DefaultsAnnounceEventsAndTheSceneProxyForwardsThem) {
  std::vector<std::string> posted;
  auto& center = foundation::NotificationCenter::Default();
  auto token = center.AddObserver(kOpenUrlNotification, nullptr, [&](const foundation::Notification& n) {
    posted.push_back(foundation::ValueAs<foundation::StringObject>(*n.user_info, kUrlKey)->value());
  });
  // The observer's result is checked right after this call, so the default proxy has to post the
  // notification before it returns, as well as report the URL as handled.
  EXPECT_TRUE(ApplicationDelegateProxy::Shared()->applicationOpenUrl(
      nullptr, *foundation::Url::FromString("tolva://a"), {}));
  // The observer refers to the local `posted` and the center outlives this test, so it must not
  // stay registered.
  center.RemoveObserver(token);
  EXPECT_EQ(posted, std::vector<std::string>{"tolva://a"});

  auto recording = std::make_shared<RecordingAppProxy>();
  ApplicationDelegateProxy::SetShared(recording);
  ui::SceneConnectionOptions options;
  options.url_contexts.push_back(
      std::make_shared<ui::OpenUrlContext>(*foundation::Url::FromString("tolva://b"), "src"));
  options.user_activities.push_back(std::make_shared<ui::UserActivity>("browsing"));
  // The URL and the activity travel in the connection options; the recording proxy must receive
  // one of each through the scene proxy.
  SceneDelegateProxy::Shared()->sceneWillConnectTo(nullptr, nullptr, options);
  // Takes the recorder out of the process-wide slot before the checks. The last line confirms that
  // Shared() no longer returns it.
  ApplicationDelegateProxy::SetShared(nullptr);
  EXPECT_EQ(recording->urls, std::vector<std::string>{"tolva://b"});
  EXPECT_EQ(recording->activities, std::vector<std::string>{"browsing"});
  EXPECT_NE(ApplicationDelegateProxy::Shared(), recording);
}

}  // namespace
}  // namespace platform::webcontainer

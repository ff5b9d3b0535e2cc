/*
 * Tests the application and scene delegates together with the container's shared proxies, and the
 * equality and hashing of image resources. The fixture installs recording proxies before each of
 * its tests and takes them out afterwards. A test calls a delegate directly, the delegate forwards
 * to whatever proxy is shared, and the test then reads what the recorder kept. The resource test
 * needs none of this and runs without the fixture.
 */
#include <memory>
#include <string>
#include <vector>

#include "absl/hash/hash.h"
#include "app/app_delegate.h"
#include "app/resource_symbols.h"
#include "app/scene_delegate.h"
#include "gtest/gtest.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/webcontainer/bridge_view_controller.h"
#include "platform/webcontainer/delegate_proxies.h"

namespace app {
namespace {

using platform::foundation::Url;
using platform::ui::Application;
using platform::ui::OpenUrlContext;
using platform::ui::Scene;
using platform::ui::SceneConnectionOptions;
using platform::ui::SceneSession;
using platform::ui::UserActivity;
using platform::ui::WindowScene;

// Keeps the arguments of the latest call and returns whatever the test has put in the answer
// field.
class RecordingAppProxy : public platform::webcontainer::ApplicationDelegateProxy {
 public:
  bool applicationOpenUrl(const std::shared_ptr<Application>& app, const Url& url,
                          const platform::ui::OpenUrlOptions& options) override {
    seen_app = app;
    seen_url = url.absolute_string();
    // Only the number of options is kept, so the test proves that the options arrive but not what
    // they hold.
    seen_option_count = options.size();
    return answer;
  }
  bool applicationContinueUserActivity(const std::shared_ptr<Application>& app,
                                       const std::shared_ptr<UserActivity>& activity,
                                       const platform::ui::RestorationHandler&) override {
    seen_app = app;
    seen_activity = activity;
    return answer;
  }

  // Set by the test before it calls the delegate; both overrides return it.
  bool answer = false;
  std::shared_ptr<Application> seen_app;
  std::string seen_url;
  size_t seen_option_count = 0;
  std::shared_ptr<UserActivity> seen_activity;
};

// Logs calls as strings in one list, so a single comparison checks which calls came, their order
// and their main argument.
class RecordingSceneProxy : public platform::webcontainer::SceneDelegateProxy {
 public:
  void sceneWillConnectTo(const std::shared_ptr<Scene>& scene,
                          const std::shared_ptr<SceneSession>& session,
                          const SceneConnectionOptions&) override {
    events.push_back("connect");
    // Scene and session are recorded on connect only; the other two overrides leave them as they
    // were.
    seen_scene = scene;
    seen_session = session;
  }
  void sceneOpenURLContexts(const std::shared_ptr<Scene>& scene,
                            const std::vector<std::shared_ptr<OpenUrlContext>>& contexts) override {
    // Logs the first context only. An empty list makes at() throw, so callers must pass at least
    // one.
    events.push_back("open " + contexts.at(0)->url().absolute_string());
  }
  void sceneContinue(const std::shared_ptr<Scene>&,
                     const std::shared_ptr<UserActivity>& activity) override {
    events.push_back("continue " + activity->activity_type());
  }

  std::vector<std::string> events;
  std::shared_ptr<Scene> seen_scene;
  std::shared_ptr<SceneSession> seen_session;
};

class AppShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared proxies are static state that the delegates look up themselves, so the recorders
    // must be installed before a delegate is called.
    platform::webcontainer::ApplicationDelegateProxy::SetShared(app_proxy_);
    platform::webcontainer::SceneDelegateProxy::SetShared(scene_proxy_);
  }
  void TearDown() override {
    // Undoes SetUp(), so that no recorder of this fixture stays shared when a later test runs.
    platform::webcontainer::ApplicationDelegateProxy::SetShared(nullptr);
    platform::webcontainer::SceneDelegateProxy::SetShared(nullptr);
  }

  // Created anew for each test, as GoogleTest builds a fresh fixture every time, so the event log
  // starts empty. The test reads the same object that is installed as shared.
  std::shared_ptr<RecordingAppProxy> app_proxy_ = std::make_shared<RecordingAppProxy>();
  std::shared_ptr<RecordingSceneProxy> scene_proxy_ = std::make_shared<RecordingSceneProxy>();
  std::shared_ptr<Application> app_ = std::make_shared<Application>();
  AppDelegate delegate_;
};

TEST_F(AppShellTest, LaunchSucceedsAndScenesGetTheDefaultConfiguration) {
  EXPECT_TRUE(delegate_.applicationDidFinishLaunchingWithOptions(app_, {}));
  EXPECT_EQ(delegate_.window(), nullptr);
  // The second role is arbitrary: it shows that the configuration's name and delegate class do not
  // depend on the role, while the role itself is carried over.
  for (const char* role : {platform::ui::kSceneSessionRoleWindowApplication, "other-role"}) {
    auto configuration = delegate_.applicationConfigurationForConnecting(
        app_, std::make_shared<SceneSession>(role, "s"), {});
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(configuration->name(), "Default Configuration");
    EXPECT_EQ(configuration->role(), role);
    EXPECT_EQ(configuration->delegate_class(), "SceneDelegate");
  }
  // Creation by name works only if the static registrations have run, so this also checks that
  // both classes are linked in and registered under these exact names.
  EXPECT_NE(platform::ui::CreateInstance<SceneDelegate>("SceneDelegate"), nullptr);
  EXPECT_NE(platform::ui::CreateInstance<AppDelegate>("AppDelegate"), nullptr);
}

TEST_F(AppShellTest, OpenedUrlsAndActivitiesAnswerExactlyWhatTheProxyAnswers) {
  // The parse result is dereferenced unchecked, so the literal must be a valid URL.
  Url url = *Url::FromString("tolva://open?x=1");
  platform::ui::OpenUrlOptions options{{"source", platform::foundation::StringObject::Make("a")}};
  auto activity = std::make_shared<UserActivity>("browsing");
  // Trying both values catches a delegate that returns a constant instead of the proxy's answer.
  for (bool answer : {false, true}) {
    app_proxy_->answer = answer;
    EXPECT_EQ(delegate_.applicationOpenUrl(app_, url, options), answer);
    EXPECT_EQ(app_proxy_->seen_app, app_);
    EXPECT_EQ(app_proxy_->seen_url, "tolva://open?x=1");
    EXPECT_EQ(app_proxy_->seen_option_count, 1u);
    EXPECT_EQ(delegate_.applicationContinueUserActivity(app_, activity, nullptr), answer);
    EXPECT_EQ(app_proxy_->seen_activity, activity);
  }
}

TEST_F(AppShellTest, OnlyWindowScenesGetAWindowAndReachTheProxy) {
  auto plain_session = std::make_shared<SceneSession>("template-application", "p");
  auto plain = std::make_shared<Scene>(plain_session);
  SceneDelegate plain_delegate;
  // A scene that is not a WindowScene must leave no trace: no window is made and the proxy is not
  // told of the connection.
  plain_delegate.sceneWillConnectTo(plain, plain_session, {});
  EXPECT_EQ(plain_delegate.window(), nullptr);
  EXPECT_TRUE(scene_proxy_->events.empty());

  auto session = std::make_shared<SceneSession>(platform::ui::kSceneSessionRoleWindowApplication, "w");
  auto scene = std::make_shared<WindowScene>(session);
  SceneDelegate scene_delegate;
  scene_delegate.sceneWillConnectTo(scene, session, {});
  auto window = scene_delegate.window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->window_scene(), scene);
  EXPECT_TRUE(window->is_key_window());
  EXPECT_FALSE(window->is_hidden());
  // The cast gives null for any other kind of controller, so the assertion below checks the type
  // as well as the presence of the root.
  auto root = std::dynamic_pointer_cast<platform::webcontainer::BridgeViewController>(
      window->root_view_controller());
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->bridge(), nullptr);  // the container has loaded
  // The recorder is the one used for the plain scene above, so a single entry also confirms that
  // the earlier connection was not forwarded.
  EXPECT_EQ(scene_proxy_->events, std::vector<std::string>{"connect"});
  EXPECT_EQ(scene_proxy_->seen_scene, scene);
  EXPECT_EQ(scene_proxy_->seen_session, session);

  scene_delegate.sceneOpenURLContexts(
      scene, {std::make_shared<OpenUrlContext>(*Url::FromString("tolva://x"), "src")});
  scene_delegate.sceneContinue(scene, std::make_shared<UserActivity>("reading"));
  EXPECT_EQ(scene_proxy_->events,
            (std::vector<std::string>{"connect", "open tolva://x", "continue reading"}));
}

TEST(ResourceSymbolsTest, ResourcesAreEqualByNameAndBundle) {
  ImageResource splash = ImageResource::splash();
  EXPECT_EQ(splash.name, "Splash");
  EXPECT_EQ(splash.bundle, &platform::foundation::Bundle::Main());
  // Leaving the bundle out must mean the main bundle, or this would not equal the splash resource
  // checked above.
  EXPECT_EQ(splash, ImageResource{"Splash"});
  // Equal resources must hash alike, or lookups in hash containers would miss them.
  EXPECT_EQ(absl::Hash<ImageResource>()(splash), absl::Hash<ImageResource>()(ImageResource{"Splash"}));
  // Each of these two differs from the splash resource in one field, first the bundle and then the
  // name, so equality has to compare both.
  EXPECT_FALSE(splash == (ImageResource{"Splash", nullptr}));
  EXPECT_FALSE(splash == ImageResource{"Other"});
}

}  // namespace
}  // namespace app

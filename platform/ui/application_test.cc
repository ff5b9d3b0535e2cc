/*
 * Runs a whole application once with recording delegates, then tests windows and the class
 * registry on their own. The delegates and view controllers append to one shared event list, so a
 * single comparison checks the order of calls across all of them. The life cycle test uses up the
 * process's one permitted ApplicationMain() call, and the application stays available through
 * Shared() afterwards. The window test builds its own scene and needs no application.
 */
#include "platform/ui/application.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dispatch/queue.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

std::vector<std::string>& Events() {
  static auto* events = new std::vector<std::string>;
  return *events;
}

// Counts LoadView() calls per instance, while ViewDidLoad() goes to the shared list to show where
// loading falls among the other events.
class RecordingViewController : public ViewController {
 public:
  int loads = 0;

 protected:
  void LoadView() override { ++loads; }
  void ViewDidLoad() override { Events().push_back("viewDidLoad"); }
};

class TestSceneDelegate : public SceneDelegate {
 public:
  void sceneWillConnectTo(const std::shared_ptr<Scene>& scene,
                          const std::shared_ptr<SceneSession>& session,
                          const SceneConnectionOptions& options) override {
    // Recorded before the type check, so plain scenes leave an event too, although they get no
    // window.
    Events().push_back("willConnect " + session->role());
    auto window_scene = std::dynamic_pointer_cast<WindowScene>(scene);
    if (window_scene == nullptr) return;
    window = std::make_shared<Window>(window_scene);
    window->set_root_view_controller(std::make_shared<RecordingViewController>());
    window->MakeKeyAndVisible();
  }
  // The window scene holds its key window only weakly, so this reference keeps the window alive.
  // The application owns the scene and the scene owns this delegate.
  std::shared_ptr<Window> window;
};

class TestAppDelegate : public ApplicationDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<Application>& app,
                                                const LaunchOptions&) override {
    // Comparing with Shared() shows that the application was published before this callback ran.
    Events().push_back(app == Application::Shared() ? "didFinishLaunching" : "wrong app");
    return true;
  }
  void applicationDidBecomeActive(const std::shared_ptr<Application>&) override {
    Events().push_back("didBecomeActive");
    // The task is queued here but runs once the main loop does, which puts "main loop" after
    // "didBecomeActive". Its Terminate() call is what lets ApplicationMain() return; without it
    // the test would hang.
    dispatch::MainQueue()->Async([] {
      Events().push_back("main loop");
      Application::Shared()->Terminate();
    });
  }
  void applicationWillResignActive(const std::shared_ptr<Application>&) override {
    Events().push_back("willResignActive");
  }
  void applicationDidEnterBackground(const std::shared_ptr<Application>&) override {
    Events().push_back("didEnterBackground");
  }
  void applicationWillTerminate(const std::shared_ptr<Application>&) override {
    Events().push_back("willTerminate");
  }
  std::shared_ptr<SceneConfiguration> applicationConfigurationForConnecting(
      const std::shared_ptr<Application>&, const std::shared_ptr<SceneSession>& session,
      const SceneConnectionOptions&) override {
    Events().push_back("configuration " + session->role());
    auto configuration = std::make_shared<SceneConfiguration>("Test", session->role());
    // "Missing" is never registered, so the role "no-delegate" takes the path where the delegate
    // class cannot be created.
    configuration->set_delegate_class(session->role() == "no-delegate" ? "Missing"
                                                                       : "TestSceneDelegate");
    return configuration;
  }
};

// Initialised before the tests run, so both names are known by the time ApplicationMain() looks
// them up.
const bool kRegistered = RegisterClass<TestAppDelegate>("TestAppDelegate") &&
                         RegisterClass<TestSceneDelegate>("TestSceneDelegate");

TEST(ApplicationTest, MainRunsTheLifeCycleAroundTheMainLoop) {
  ASSERT_TRUE(kRegistered);
  // Holds only before ApplicationMain() runs, since the shared application is never reset.
  EXPECT_EQ(Application::Shared(), nullptr);
  char arg0[] = "test";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(ApplicationMain(1, argv, std::nullopt, "TestAppDelegate"), 0);
  // "viewDidLoad" comes straight after "willConnect" because the scene delegate makes its window
  // visible inside that callback, and this loads the root view.
  EXPECT_EQ(Events(), (std::vector<std::string>{
                          "didFinishLaunching",
                          "configuration window-application",
                          "willConnect window-application",
                          "viewDidLoad",
                          "didBecomeActive",
                          "main loop",
                          "willResignActive",
                          "didEnterBackground",
                          "willTerminate",
                      }));

  auto app = Application::Shared();
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(app->connected_scenes().size(), 1u);
  auto scene = std::dynamic_pointer_cast<WindowScene>(app->connected_scenes()[0]);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->session()->configuration()->name(), "Test");
  EXPECT_EQ(scene->session()->scene(), scene);
  auto delegate = std::dynamic_pointer_cast<TestSceneDelegate>(scene->delegate());
  ASSERT_NE(delegate, nullptr);
  // The weak key window still resolves after the main loop has ended, because the scene delegate
  // owns it.
  EXPECT_EQ(scene->key_window(), delegate->window);

  // Later scenes: other roles get plain scenes; an unknown delegate class
  // leaves the scene without a delegate.
  Events().clear();
  auto plain = app->ConnectScene("template-application");
  EXPECT_EQ(std::dynamic_pointer_cast<WindowScene>(plain), nullptr);
  EXPECT_NE(plain->delegate(), nullptr);
  auto orphan = app->ConnectScene("no-delegate");
  EXPECT_EQ(orphan->delegate(), nullptr);
  // There is no "viewDidLoad", as the plain scene gets no window, and no "willConnect
  // no-delegate", as that scene has no delegate to call. Both still asked for a configuration.
  EXPECT_EQ(Events(), (std::vector<std::string>{"configuration template-application",
                                                "willConnect template-application",
                                                "configuration no-delegate"}));
  // One scene from the launch plus the two connected here; a scene without a delegate is kept as
  // well.
  EXPECT_EQ(app->connected_scenes().size(), 3u);
}

TEST(WindowTest, BecomingKeyAndVisibleLoadsTheRootViewOnce) {
  auto scene = std::make_shared<WindowScene>(
      std::make_shared<SceneSession>(kSceneSessionRoleWindowApplication, "s"));
  auto window = std::make_shared<Window>(scene);
  auto first = std::make_shared<RecordingViewController>();
  window->set_root_view_controller(first);
  EXPECT_TRUE(window->is_hidden());
  EXPECT_FALSE(first->is_view_loaded());
  window->MakeKeyAndVisible();
  // The repeated call must not load the view again, so the count below stays at 1.
  window->MakeKeyAndVisible();
  EXPECT_EQ(first->loads, 1);
  EXPECT_TRUE(window->is_key_window());
  EXPECT_FALSE(window->is_hidden());

  auto second = std::make_shared<RecordingViewController>();
  window->set_root_view_controller(second);  // visible: loads at once
  EXPECT_EQ(second->loads, 1);

  // A scene has one key window, so making this one key takes that state from `window`.
  auto other = std::make_shared<Window>(scene);
  other->MakeKeyAndVisible();
  EXPECT_FALSE(window->is_key_window());
  EXPECT_TRUE(other->is_key_window());
}

TEST(ClassRegistryTest, CreatesOnlyRegisteredClassesOfTheAskedType) {
  ASSERT_TRUE(kRegistered);
  EXPECT_NE(CreateInstance<SceneDelegate>("TestSceneDelegate"), nullptr);
  // The class exists and is instantiated, but the cast to an unrelated type gives null.
  EXPECT_EQ(CreateInstance<ApplicationDelegate>("TestSceneDelegate"), nullptr);
  EXPECT_EQ(CreateInstanceOfClass("Nothing"), nullptr);
}

}  // namespace
}  // namespace platform::ui

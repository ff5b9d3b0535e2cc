/*
 * Starts the application, connects scenes to it and takes it through its life cycle around the
 * main loop. ApplicationMain() creates the application and its delegate by class name, publishes
 * the application for Shared(), and then alternates between delegate callbacks and framework
 * steps. ConnectScene() can also be called later for further scenes. The mutex covers only the
 * shared pointer, not the application's own fields.
 */
#include "platform/ui/application.h"

#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/queue.h"
#include "platform/ui/class_registry.h"

namespace platform::ui {
namespace {

absl::Mutex shared_mu(absl::kConstInit);
// Never destroyed: the application lives until the process ends.
std::shared_ptr<Application>* shared_app ABSL_GUARDED_BY(shared_mu) = nullptr;

}  // namespace

bool IsWindowSessionRole(absl::string_view role) {
  return role == kSceneSessionRoleWindowApplication ||
         role == kSceneSessionRoleWindowExternalDisplay;
}

std::shared_ptr<Application> Application::Shared() {
  absl::MutexLock lock(&shared_mu);
  // The pointer is copied under the lock, so the caller holds its own reference.
  return shared_app == nullptr ? nullptr : *shared_app;
}

std::shared_ptr<Scene> Application::ConnectScene(const std::string& role,
                                                 const SceneConnectionOptions& options) {
  // This needs an application owned by a shared_ptr, which is how ApplicationMain() creates it.
  auto self = std::static_pointer_cast<Application>(shared_from_this());
  // The counter is raised before use, so the first session is "session-1".
  auto session = std::make_shared<SceneSession>(role, absl::StrCat("session-", ++next_session_));
  std::shared_ptr<SceneConfiguration> configuration;
  if (delegate_ != nullptr) {
    configuration = delegate_->applicationConfigurationForConnecting(self, session, options);
  }
  session->set_configuration(configuration);

  std::shared_ptr<Scene> scene = IsWindowSessionRole(role)
                                     ? std::make_shared<WindowScene>(session)
                                     : std::make_shared<Scene>(session);
  session->set_scene(scene);
  // The session refers to its scene only weakly; this list is what keeps the scene alive after the
  // caller drops it.
  scenes_.push_back(scene);

  if (configuration == nullptr || configuration->delegate_class().empty()) {
    LOG(WARNING) << "scene of role " << role << " connects without a delegate";
    return scene;
  }
  auto scene_delegate = CreateInstance<SceneDelegate>(configuration->delegate_class());
  if (scene_delegate == nullptr) {
    LOG(ERROR) << "no scene delegate class named \"" << configuration->delegate_class() << "\"";
    return scene;
  }
  // The delegate is attached before the callback, so scene->delegate() already answers inside
  // sceneWillConnectTo().
  scene->set_delegate(scene_delegate);
  scene_delegate->sceneWillConnectTo(scene, session, options);
  return scene;
}

bool Application::OpenUrl(const foundation::Url& url, const OpenUrlOptions& options) {
  if (delegate_ == nullptr) return false;
  return delegate_->applicationOpenUrl(std::static_pointer_cast<Application>(shared_from_this()),
                                       url, options);
}

void Application::Terminate() {
  // Posting the stop makes it run as a main queue task, whichever thread asks.
  dispatch::MainQueue()->Async([] { dispatch::StopMainLoop(); });
}

int ApplicationMain(int argc, char** argv, const std::optional<std::string>& principal_class_name,
                    const std::string& delegate_class_name) {
  CHECK(dispatch::IsMainThread()) << "ApplicationMain runs on the main thread";
  std::shared_ptr<Application> app;
  // An empty name counts as no name and gives a plain Application.
  if (principal_class_name.has_value() && !principal_class_name->empty()) {
    app = CreateInstance<Application>(*principal_class_name);
    CHECK(app != nullptr) << "no application class named \"" << *principal_class_name << "\"";
  } else {
    app = std::make_shared<Application>();
  }
  auto delegate = CreateInstance<ApplicationDelegate>(delegate_class_name);
  CHECK(delegate != nullptr) << "no application delegate class named \"" << delegate_class_name
                             << "\"";
  app->set_delegate(delegate);
  {
    // Published before the first delegate callback, so that callback can use Shared(). The block
    // ends the lock first; calling Shared() with it still held would deadlock.
    absl::MutexLock lock(&shared_mu);
    CHECK(shared_app == nullptr) << "ApplicationMain runs once";
    shared_app = new std::shared_ptr<Application>(app);
  }

  // A false answer is only logged and the launch goes on. A delegate that does not override this
  // method answers false too.
  if (!delegate->applicationDidFinishLaunchingWithOptions(app, {})) {
    LOG(WARNING) << "the application delegate did not finish launching";
  }
  app->ConnectScene(kSceneSessionRoleWindowApplication);
  delegate->applicationDidBecomeActive(app);
  dispatch::RunMainLoop();
  delegate->applicationWillResignActive(app);
  delegate->applicationDidEnterBackground(app);
  delegate->applicationWillTerminate(app);
  return 0;
}

}  // namespace platform::ui

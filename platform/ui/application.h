// The application framework: the application object, its delegate, and the
// application main that starts them and runs the main loop.
//
//   int main(int argc, char** argv) {
//     platform::ui::ApplicationMain(argc, argv, std::nullopt, "AppDelegate");
//     return 0;
//   }
//
// ApplicationMain(), on the main thread:
//   1. creates the application (the principal class when one is named) and
//      its delegate from the registered class names (class_registry.h);
//   2. applicationDidFinishLaunchingWithOptions();
//   3. connects one scene of the role "window-application" (ConnectScene());
//   4. applicationDidBecomeActive();
//   5. runs the main loop until Terminate();
//   6. applicationWillResignActive(), applicationDidEnterBackground(),
//      applicationWillTerminate(), and returns 0.
// The application object lives until the process ends.
#ifndef TOLVA_PLATFORM_UI_APPLICATION_H_
#define TOLVA_PLATFORM_UI_APPLICATION_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/object.h"
#include "platform/foundation/url.h"
#include "platform/ui/scene.h"
#include "platform/ui/user_activity.h"

namespace platform::ui {

class Application;

using LaunchOptions = foundation::Dictionary;
using OpenUrlOptions = foundation::Dictionary;

// Receives the application's events; called on the main thread. Every
// method does nothing by default, answering false or no configuration.
class ApplicationDelegate : public foundation::Object {
 public:
  virtual bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<Application>& app,
                                                        const LaunchOptions& options) {
    return false;
  }
  virtual void applicationWillResignActive(const std::shared_ptr<Application>& app) {}
  virtual void applicationDidEnterBackground(const std::shared_ptr<Application>& app) {}
  virtual void applicationWillEnterForeground(const std::shared_ptr<Application>& app) {}
  virtual void applicationDidBecomeActive(const std::shared_ptr<Application>& app) {}
  virtual void applicationWillTerminate(const std::shared_ptr<Application>& app) {}
  // Asked to open a URL; answers whether it was handled.
  virtual bool applicationOpenUrl(const std::shared_ptr<Application>& app,
                                  const foundation::Url& url, const OpenUrlOptions& options) {
    return false;
  }
  // Asked to continue a user activity; answers whether it was handled.
  virtual bool applicationContinueUserActivity(const std::shared_ptr<Application>& app,
                                               const std::shared_ptr<UserActivity>& activity,
                                               const RestorationHandler& restoration_handler) {
    return false;
  }
  // The configuration of a connecting scene.
  virtual std::shared_ptr<SceneConfiguration> applicationConfigurationForConnecting(
      const std::shared_ptr<Application>& app, const std::shared_ptr<SceneSession>& session,
      const SceneConnectionOptions& options) {
    return nullptr;
  }
};

class Application : public foundation::Object {
 public:
  // The running application; null before ApplicationMain() has made it.
  static std::shared_ptr<Application> Shared();

  const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
  void set_delegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
  const std::vector<std::shared_ptr<Scene>>& connected_scenes() const { return scenes_; }

  // Connects a new scene of `role`: a new session, the delegate's
  // configuration for it, a window scene for a window role and a plain scene
  // otherwise, a scene delegate of the configured class (none when no class
  // of that name exists), and sceneWillConnectTo(). Returns the scene.
  std::shared_ptr<Scene> ConnectScene(const std::string& role,
                                      const SceneConnectionOptions& options = {});

  // The system opening a URL: asks the delegate, returns its answer.
  bool OpenUrl(const foundation::Url& url, const OpenUrlOptions& options = {});

  // Makes ApplicationMain() wind down and return. May be called from any
  // thread.
  void Terminate();

 private:

  std::shared_ptr<ApplicationDelegate> delegate_;
  std::vector<std::shared_ptr<Scene>> scenes_;
  int next_session_ = 0;
};

// Runs the application (see the top of this file). `principal_class_name`
// names a registered subclass of Application, or none for Application
// itself; `delegate_class_name` names a registered ApplicationDelegate.
// An unknown class name is fatal. Must be called on the main thread, once.
int ApplicationMain(int argc, char** argv, const std::optional<std::string>& principal_class_name,
                    const std::string& delegate_class_name);

}  // namespace platform::ui

#endif  // TOLVA_PLATFORM_UI_APPLICATION_H_

// The application delegate: answers launch with success, gives every
// connecting scene the "Default Configuration" with SceneDelegate, and
// hands opened URLs and continued user activities to the container's shared
// application-delegate proxy, answering what the proxy answers.
//
// Registered as the class "AppDelegate" for platform::ui::ApplicationMain().
#ifndef TOLVA_APP_APP_DELEGATE_H_
#define TOLVA_APP_APP_DELEGATE_H_

#include <memory>

#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace app {

inline constexpr char kAppDelegateClassName[] = "AppDelegate";

class AppDelegate : public platform::ui::ApplicationDelegate {
 public:
  using Application = platform::ui::Application;

  bool applicationDidFinishLaunchingWithOptions(
      const std::shared_ptr<Application>& application,
      const platform::ui::LaunchOptions& launchOptions) override;
  void applicationWillResignActive(const std::shared_ptr<Application>& application) override {}
  void applicationDidEnterBackground(const std::shared_ptr<Application>& application) override {}
  void applicationWillEnterForeground(const std::shared_ptr<Application>& application) override {}
  void applicationDidBecomeActive(const std::shared_ptr<Application>& application) override {}
  void applicationWillTerminate(const std::shared_ptr<Application>& application) override {}
  bool applicationOpenUrl(const std::shared_ptr<Application>& app,
                          const platform::foundation::Url& url,
                          const platform::ui::OpenUrlOptions& options) override;
  bool applicationContinueUserActivity(
      const std::shared_ptr<Application>& application,
      const std::shared_ptr<platform::ui::UserActivity>& userActivity,
      const platform::ui::RestorationHandler& restorationHandler) override;
  std::shared_ptr<platform::ui::SceneConfiguration> applicationConfigurationForConnecting(
      const std::shared_ptr<Application>& application,
      const std::shared_ptr<platform::ui::SceneSession>& connectingSceneSession,
      const platform::ui::SceneConnectionOptions& options) override;

  // Never set by the shell; scenes hold the windows.
  const std::shared_ptr<platform::ui::Window>& window() const { return window_; }

 private:
  std::shared_ptr<platform::ui::Window> window_;
};

}  // namespace app

#endif  // TOLVA_APP_APP_DELEGATE_H_

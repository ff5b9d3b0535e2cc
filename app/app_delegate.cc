/*
 * Connects the platform's application callbacks to the web container. The delegate class is
 * registered by name during static initialization, so it can be created from its name alone; URL
 * and activity callbacks then go to the shared proxy, and each new scene gets a configuration
 * naming its delegate class.
 */
#include "app/app_delegate.h"

#include "app/scene_delegate.h"
#include "platform/ui/class_registry.h"
#include "platform/webcontainer/delegate_proxies.h"

namespace app {
namespace {

const bool kAppDelegateRegistered = platform::ui::RegisterClass<AppDelegate>(kAppDelegateClassName);

}  // namespace

// Reading the constant here has no effect at run time; it only marks it as used, since its purpose
// is the registration its initializer performs.
bool AppDelegate::applicationDidFinishLaunchingWithOptions(
    const std::shared_ptr<Application>& application,
    const platform::ui::LaunchOptions& launchOptions) {
  (void)kAppDelegateRegistered;
  return true;
}

bool AppDelegate::applicationOpenUrl(const std::shared_ptr<Application>& app,
                                     const platform::foundation::Url& url,
                                     const platform::ui::OpenUrlOptions& options) {
  // Shared() is asked on each call rather than kept, so a proxy installed later through
  // SetShared() gets the next call.
  return platform::webcontainer::ApplicationDelegateProxy::Shared()->applicationOpenUrl(app, url,
                                                                                        options);
}

bool AppDelegate::applicationContinueUserActivity(
    const std::shared_ptr<Application>& application,
    const std::shared_ptr<platform::ui::UserActivity>& userActivity,
    const platform::ui::RestorationHandler& restorationHandler) {
  return platform::webcontainer::ApplicationDelegateProxy::Shared()
      ->applicationContinueUserActivity(application, userActivity, restorationHandler);
}

std::shared_ptr<platform::ui::SceneConfiguration>
AppDelegate::applicationConfigurationForConnecting(
    const std::shared_ptr<Application>& application,
    const std::shared_ptr<platform::ui::SceneSession>& connectingSceneSession,
    const platform::ui::SceneConnectionOptions& options) {
  // The session must not be null. Its role is passed on unchanged, so sessions of different roles
  // differ only in that field.
  auto configuration = std::make_shared<platform::ui::SceneConfiguration>(
      "Default Configuration", connectingSceneSession->role());
  configuration->set_delegate_class(kSceneDelegateClassName);
  return configuration;
}

}  // namespace app

/*
 * Registers the delegate class by name during static initialisation. A connecting window scene
 * gets its window before the shared proxy hears of the connection. URL and activity events go
 * straight to that proxy without touching the window.
 */
#include "app/scene_delegate.h"

#include "platform/ui/class_registry.h"
#include "platform/webcontainer/bridge_view_controller.h"
#include "platform/webcontainer/delegate_proxies.h"

namespace app {
namespace {

const bool kSceneDelegateRegistered = platform::ui::RegisterClass<SceneDelegate>(kSceneDelegateClassName);

}  // namespace

void SceneDelegate::sceneWillConnectTo(
    const std::shared_ptr<platform::ui::Scene>& scene,
    const std::shared_ptr<platform::ui::SceneSession>& session,
    const platform::ui::SceneConnectionOptions& connectionOptions) {
  (void)kSceneDelegateRegistered;
  auto windowScene = std::dynamic_pointer_cast<platform::ui::WindowScene>(scene);
  // The cast gives null for a null scene as well as for another kind, and returning here also
  // keeps the connection from the proxy.
  if (windowScene == nullptr) return;
  // Held as a member so that the window outlives this call; another connecting window scene
  // replaces it.
  window_ = std::make_shared<platform::ui::Window>(windowScene);
  window_->set_root_view_controller(
      std::make_shared<platform::webcontainer::BridgeViewController>());
  window_->MakeKeyAndVisible();
  platform::webcontainer::SceneDelegateProxy::Shared()->sceneWillConnectTo(scene, session,
                                                                           connectionOptions);
}

void SceneDelegate::sceneOpenURLContexts(
    const std::shared_ptr<platform::ui::Scene>& scene,
    const std::vector<std::shared_ptr<platform::ui::OpenUrlContext>>& URLContexts) {
  platform::webcontainer::SceneDelegateProxy::Shared()->sceneOpenURLContexts(scene, URLContexts);
}

void SceneDelegate::sceneContinue(const std::shared_ptr<platform::ui::Scene>& scene,
                                  const std::shared_ptr<platform::ui::UserActivity>& userActivity) {
  platform::webcontainer::SceneDelegateProxy::Shared()->sceneContinue(scene, userActivity);
}

}  // namespace app

// The scene delegate: gives a connecting window scene a window whose root
// view controller is the container's bridge view controller, makes it key
// and visible, and passes scene events to the container's shared
// scene-delegate proxy. Scenes that are not window scenes are left alone.
//
// Registered as the class "SceneDelegate".
#ifndef TOLVA_APP_SCENE_DELEGATE_H_
#define TOLVA_APP_SCENE_DELEGATE_H_

#include <memory>
#include <vector>

#include "platform/ui/scene.h"
#include "platform/ui/window.h"

namespace app {

inline constexpr char kSceneDelegateClassName[] = "SceneDelegate";

class SceneDelegate : public platform::ui::SceneDelegate {
 public:
  void sceneWillConnectTo(const std::shared_ptr<platform::ui::Scene>& scene,
                          const std::shared_ptr<platform::ui::SceneSession>& session,
                          const platform::ui::SceneConnectionOptions& connectionOptions) override;
  void sceneOpenURLContexts(
      const std::shared_ptr<platform::ui::Scene>& scene,
      const std::vector<std::shared_ptr<platform::ui::OpenUrlContext>>& URLContexts) override;
  void sceneContinue(const std::shared_ptr<platform::ui::Scene>& scene,
                     const std::shared_ptr<platform::ui::UserActivity>& userActivity) override;

  // Set when a window scene connects.
  const std::shared_ptr<platform::ui::Window>& window() const { return window_; }

 private:
  std::shared_ptr<platform::ui::Window> window_;
};

}  // namespace app

#endif  // TOLVA_APP_SCENE_DELEGATE_H_

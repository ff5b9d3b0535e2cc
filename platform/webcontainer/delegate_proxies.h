// The container's shared application- and scene-delegate proxies: the
// application's delegates forward the system's URL-open, user-activity and
// scene-connection events to them.
//
// The default proxies announce each URL and activity on the default
// notification centre (kOpenUrlNotification with the URL text under
// kUrlKey; kContinueActivityNotification with the UserActivity under
// kActivityKey), where plugins may observe them, and answer true. The scene
// proxy hands the URLs and activities of a connection, of opened URL
// contexts and of continued activities to the application proxy.
//
// Tests and hosts replace a proxy with SetShared(); SetShared(nullptr)
// restores the default.
#ifndef TOLVA_PLATFORM_WEBCONTAINER_DELEGATE_PROXIES_H_
#define TOLVA_PLATFORM_WEBCONTAINER_DELEGATE_PROXIES_H_

#include <memory>
#include <vector>

#include "platform/foundation/object.h"
#include "platform/foundation/url.h"
#include "platform/ui/application.h"
#include "platform/ui/scene.h"
#include "platform/ui/user_activity.h"

namespace platform::webcontainer {

inline constexpr char kOpenUrlNotification[] = "com.ostrand.tolva.webcontainer.open-url";
inline constexpr char kContinueActivityNotification[] =
    "com.ostrand.tolva.webcontainer.continue-activity";
inline constexpr char kUrlKey[] = "url";            // a StringObject
inline constexpr char kActivityKey[] = "activity";  // a ui::UserActivity

class ApplicationDelegateProxy : public foundation::Object {
 public:
  static std::shared_ptr<ApplicationDelegateProxy> Shared();
  static void SetShared(std::shared_ptr<ApplicationDelegateProxy> proxy);

  virtual bool applicationOpenUrl(const std::shared_ptr<ui::Application>& app,
                                  const foundation::Url& url, const ui::OpenUrlOptions& options);
  virtual bool applicationContinueUserActivity(const std::shared_ptr<ui::Application>& app,
                                               const std::shared_ptr<ui::UserActivity>& activity,
                                               const ui::RestorationHandler& restoration_handler);
};

class SceneDelegateProxy : public foundation::Object {
 public:
  static std::shared_ptr<SceneDelegateProxy> Shared();
  static void SetShared(std::shared_ptr<SceneDelegateProxy> proxy);

  virtual void sceneWillConnectTo(const std::shared_ptr<ui::Scene>& scene,
                                  const std::shared_ptr<ui::SceneSession>& session,
                                  const ui::SceneConnectionOptions& options);
  virtual void sceneOpenURLContexts(const std::shared_ptr<ui::Scene>& scene,
                                    const std::vector<std::shared_ptr<ui::OpenUrlContext>>& contexts);
  virtual void sceneContinue(const std::shared_ptr<ui::Scene>& scene,
                             const std::shared_ptr<ui::UserActivity>& activity);
};

}  // namespace platform::webcontainer

#endif  // TOLVA_PLATFORM_WEBCONTAINER_DELEGATE_PROXIES_H_

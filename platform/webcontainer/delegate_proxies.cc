/*
 * Turns URL-open and user-activity events into notifications, with scene events funnelled through
 * the application proxy so both routes end in the same two Post() calls. The two shared proxies
 * are created on first use and can be swapped at run time. A replaced application proxy therefore
 * also receives what the default scene proxy forwards.
 */
#include "platform/webcontainer/delegate_proxies.h"

#include <utility>

#include "absl/base/const_init.h"
#include "absl/synchronization/mutex.h"
#include "platform/foundation/notification_center.h"

namespace platform::webcontainer {
namespace {

// Guards both shared pointers. It is held just while a pointer is read or set, never while events
// are delivered, so an observer may call Shared() itself.
absl::Mutex proxies_mu(absl::kConstInit);

std::shared_ptr<ApplicationDelegateProxy>& AppProxy() {
  // Allocated once and not destroyed, so the pointer remains usable during static destruction.
  static auto* proxy = new std::shared_ptr<ApplicationDelegateProxy>;
  return *proxy;
}

std::shared_ptr<SceneDelegateProxy>& SceneProxy() {
  static auto* proxy = new std::shared_ptr<SceneDelegateProxy>;
  return *proxy;
}

}  // namespace

std::shared_ptr<ApplicationDelegateProxy> ApplicationDelegateProxy::Shared() {
  absl::MutexLock lock(&proxies_mu);
  // Checked and created under one lock, so two first callers get the same proxy. The returned copy
  // keeps that proxy alive even if SetShared() replaces it meanwhile.
  if (AppProxy() == nullptr) AppProxy() = std::make_shared<ApplicationDelegateProxy>();
  return AppProxy();
}

void ApplicationDelegateProxy::SetShared(std::shared_ptr<ApplicationDelegateProxy> proxy) {
  absl::MutexLock lock(&proxies_mu);
  AppProxy() = std::move(proxy);
}

bool ApplicationDelegateProxy::applicationOpenUrl(const std::shared_ptr<ui::Application>& app,
                                                  const foundation::Url& url,
                                                  const ui::OpenUrlOptions& options) {
  foundation::Dictionary info = options;
  // Written after the options are copied, so the URL text wins over an option that already uses
  // kUrlKey.
  info[kUrlKey] = foundation::StringObject::Make(url.absolute_string());
  foundation::NotificationCenter::Default().Post(kOpenUrlNotification, app, std::move(info));
  return true;
}

bool ApplicationDelegateProxy::applicationContinueUserActivity(
    const std::shared_ptr<ui::Application>& app, const std::shared_ptr<ui::UserActivity>& activity,
    const ui::RestorationHandler& restoration_handler) {
  foundation::NotificationCenter::Default().Post(kContinueActivityNotification, app,
                                                 foundation::Dictionary{{kActivityKey, activity}});
  return true;
}

std::shared_ptr<SceneDelegateProxy> SceneDelegateProxy::Shared() {
  absl::MutexLock lock(&proxies_mu);
  if (SceneProxy() == nullptr) SceneProxy() = std::make_shared<SceneDelegateProxy>();
  return SceneProxy();
}

void SceneDelegateProxy::SetShared(std::shared_ptr<SceneDelegateProxy> proxy) {
  absl::MutexLock lock(&proxies_mu);
  SceneProxy() = std::move(proxy);
}

void SceneDelegateProxy::sceneWillConnectTo(const std::shared_ptr<ui::Scene>& scene,
                                            const std::shared_ptr<ui::SceneSession>& session,
                                            const ui::SceneConnectionOptions& options) {
  // URLs are delivered before activities, each through this object's virtual methods, so a
  // subclass overriding those also sees the events of a connection.
  sceneOpenURLContexts(scene, options.url_contexts);
  for (const auto& activity : options.user_activities) sceneContinue(scene, activity);
}

void SceneDelegateProxy::sceneOpenURLContexts(
    const std::shared_ptr<ui::Scene>& scene,
    const std::vector<std::shared_ptr<ui::OpenUrlContext>>& contexts) {
  for (const auto& context : contexts) {
    // The proxy is fetched anew for each context, so a replacement made midway takes effect from
    // the next URL. The options are empty, so the default proxy posts kUrlKey alone.
    ApplicationDelegateProxy::Shared()->applicationOpenUrl(ui::Application::Shared(),
                                                           context->url(), {});
  }
}

void SceneDelegateProxy::sceneContinue(const std::shared_ptr<ui::Scene>& scene,
                                       const std::shared_ptr<ui::UserActivity>& activity) {
  // The restoration handler is null here; a replacement application proxy has to cope with that.
  ApplicationDelegateProxy::Shared()->applicationContinueUserActivity(ui::Application::Shared(),
                                                                      activity, nullptr);
}

}  // namespace platform::webcontainer

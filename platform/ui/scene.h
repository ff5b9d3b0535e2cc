// Scenes: one instance of the application's interface, with its session,
// its configuration and its delegate. Window scenes hold windows; other
// scenes do not.
//
// The application framework (application.h) makes a session for each
// connecting scene, asks the application delegate for the scene's
// configuration, creates the scene and a scene delegate of the configured
// class, and calls SceneDelegate::sceneWillConnectTo(). Used on the main
// thread only.
#ifndef TOLVA_PLATFORM_UI_SCENE_H_
#define TOLVA_PLATFORM_UI_SCENE_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "platform/foundation/object.h"
#include "platform/foundation/url.h"
#include "platform/ui/user_activity.h"

namespace platform::ui {

class Scene;
class SceneDelegate;
class Window;

// Session roles. Sessions of the two window roles get window scenes; any
// other role gets a plain scene.
inline constexpr char kSceneSessionRoleWindowApplication[] = "window-application";
inline constexpr char kSceneSessionRoleWindowExternalDisplay[] = "window-external-display";
bool IsWindowSessionRole(absl::string_view role);

// What a scene is made with: a name, a session role and the class name of
// its delegate (see class_registry.h).
class SceneConfiguration : public foundation::Object {
 public:
  SceneConfiguration(std::string name, std::string session_role)
      : name_(std::move(name)), role_(std::move(session_role)) {}

  const std::string& name() const { return name_; }
  const std::string& role() const { return role_; }
  const std::string& delegate_class() const { return delegate_class_; }
  void set_delegate_class(std::string class_name) { delegate_class_ = std::move(class_name); }

 private:
  std::string name_;
  std::string role_;
  std::string delegate_class_;
};

class SceneSession : public foundation::Object {
 public:
  SceneSession(std::string role, std::string persistent_identifier)
      : role_(std::move(role)), persistent_identifier_(std::move(persistent_identifier)) {}

  const std::string& role() const { return role_; }
  const std::string& persistent_identifier() const { return persistent_identifier_; }
  const std::shared_ptr<SceneConfiguration>& configuration() const { return configuration_; }
  void set_configuration(std::shared_ptr<SceneConfiguration> c) { configuration_ = std::move(c); }
  std::shared_ptr<Scene> scene() const { return scene_.lock(); }
  void set_scene(const std::shared_ptr<Scene>& scene) { scene_ = scene; }

 private:
  std::string role_;
  std::string persistent_identifier_;
  std::shared_ptr<SceneConfiguration> configuration_;
  std::weak_ptr<Scene> scene_;
};

// A URL the system asks a scene to open, with where it came from.
class OpenUrlContext : public foundation::Object {
 public:
  OpenUrlContext(foundation::Url url, std::string source_application)
      : url_(std::move(url)), source_application_(std::move(source_application)) {}

  const foundation::Url& url() const { return url_; }
  const std::string& source_application() const { return source_application_; }

 private:
  foundation::Url url_;
  std::string source_application_;
};

// What a scene is connected with: URLs to open and activities to continue.
struct SceneConnectionOptions {
  std::vector<std::shared_ptr<OpenUrlContext>> url_contexts;
  std::vector<std::shared_ptr<UserActivity>> user_activities;
};

class Scene : public foundation::Object {
 public:
  explicit Scene(std::shared_ptr<SceneSession> session) : session_(std::move(session)) {}

  const std::shared_ptr<SceneSession>& session() const { return session_; }
  // The scene owns its delegate.
  const std::shared_ptr<SceneDelegate>& delegate() const { return delegate_; }
  void set_delegate(std::shared_ptr<SceneDelegate> delegate) { delegate_ = std::move(delegate); }

 private:
  std::shared_ptr<SceneSession> session_;
  std::shared_ptr<SceneDelegate> delegate_;
};

class WindowScene : public Scene {
 public:
  using Scene::Scene;

  // The window last made key in this scene, while it exists.
  std::shared_ptr<Window> key_window() const { return key_window_.lock(); }

 private:
  friend class Window;
  std::weak_ptr<Window> key_window_;
};

// Receives the events of one scene. Every method does nothing by default.
class SceneDelegate : public foundation::Object {
 public:
  virtual void sceneWillConnectTo(const std::shared_ptr<Scene>& scene,
                                  const std::shared_ptr<SceneSession>& session,
                                  const SceneConnectionOptions& options) {}
  virtual void sceneOpenURLContexts(const std::shared_ptr<Scene>& scene,
                                    const std::vector<std::shared_ptr<OpenUrlContext>>& contexts) {}
  virtual void sceneContinue(const std::shared_ptr<Scene>& scene,
                             const std::shared_ptr<UserActivity>& activity) {}
};

}  // namespace platform::ui

#endif  // TOLVA_PLATFORM_UI_SCENE_H_

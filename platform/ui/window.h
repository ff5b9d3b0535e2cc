// Windows and view controllers.
//
// A window is made for a window scene and shows the view of its root view
// controller. Making it key and visible loads that view (once) and makes the
// window the key window of its scene.
//
//   auto window = std::make_shared<Window>(window_scene);
//   window->set_root_view_controller(std::make_shared<MyViewController>());
//   window->MakeKeyAndVisible();  // MyViewController::LoadView(), ViewDidLoad()
//
// Used on the main thread only.
#ifndef TOLVA_PLATFORM_UI_WINDOW_H_
#define TOLVA_PLATFORM_UI_WINDOW_H_

#include <memory>

#include "platform/foundation/object.h"

namespace platform::ui {

class WindowScene;

class ViewController : public foundation::Object {
 public:
  bool is_view_loaded() const { return view_loaded_; }

  // Runs LoadView() and then ViewDidLoad() the first time it is called.
  void LoadViewIfNeeded();

 protected:
  // Makes the view; the place where subclasses build what they show.
  virtual void LoadView() {}
  virtual void ViewDidLoad() {}

 private:
  bool view_loaded_ = false;
};

class Window : public foundation::Object {
 public:
  // A hidden window of `scene` (held weakly).
  explicit Window(const std::shared_ptr<WindowScene>& scene);

  std::shared_ptr<WindowScene> window_scene() const { return scene_.lock(); }

  const std::shared_ptr<ViewController>& root_view_controller() const { return root_; }
  // Loads the controller's view at once when the window is visible.
  void set_root_view_controller(std::shared_ptr<ViewController> controller);

  // Shows the window, loads the root view controller's view and makes this
  // the key window of its scene.
  void MakeKeyAndVisible();

  bool is_hidden() const { return hidden_; }
  bool is_key_window() const;

 private:
  std::weak_ptr<WindowScene> scene_;
  std::shared_ptr<ViewController> root_;
  bool hidden_ = true;
};

}  // namespace platform::ui

#endif  // TOLVA_PLATFORM_UI_WINDOW_H_

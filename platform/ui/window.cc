/*
 * Loads a root controller's view as soon as its window is visible, whether the controller is set
 * before or after the window is shown.
 */
#include "platform/ui/window.h"

#include "platform/ui/scene.h"

namespace platform::ui {

void ViewController::LoadViewIfNeeded() {
  if (view_loaded_) return;
  // Set before LoadView() runs, so that a nested call from LoadView() or ViewDidLoad() returns at
  // once instead of recursing.
  view_loaded_ = true;
  LoadView();
  ViewDidLoad();
}

Window::Window(const std::shared_ptr<WindowScene>& scene) : scene_(scene) {}

void Window::set_root_view_controller(std::shared_ptr<ViewController> controller) {
  root_ = std::move(controller);
  if (!hidden_ && root_ != nullptr) root_->LoadViewIfNeeded();
}

void Window::MakeKeyAndVisible() {
  hidden_ = false;
  if (auto scene = scene_.lock()) {
    scene->key_window_ = std::static_pointer_cast<Window>(shared_from_this());
  }
  if (root_ != nullptr) root_->LoadViewIfNeeded();
}

bool Window::is_key_window() const {
  auto scene = scene_.lock();
  return scene != nullptr && scene->key_window().get() == this;
}

}  // namespace platform::ui

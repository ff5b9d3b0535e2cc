// Classes made by name: the application framework creates the application
// delegate and scene delegates from the class names it is given.
//
//   // at namespace scope in app_delegate.cc:
//   const bool kRegistered = platform::ui::RegisterClass<AppDelegate>("AppDelegate");
//   ...
//   auto delegate = platform::ui::CreateInstance<ApplicationDelegate>("AppDelegate");
//
// Libraries that register classes this way are linked whole (ALWAYSLINK).
#ifndef TOLVA_PLATFORM_UI_CLASS_REGISTRY_H_
#define TOLVA_PLATFORM_UI_CLASS_REGISTRY_H_

#include <functional>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "platform/foundation/object.h"

namespace platform::ui {

using ClassFactory = std::function<std::shared_ptr<foundation::Object>()>;

// Registers `factory` under `name`; registering one name twice is fatal.
// Returns true, so that it can initialise a namespace-scope constant.
bool RegisterClass(std::string name, ClassFactory factory);

template <typename T>
bool RegisterClass(std::string name) {
  return RegisterClass(std::move(name), [] { return std::make_shared<T>(); });
}

// A new instance of the class registered under `name`; null when no class
// has that name.
std::shared_ptr<foundation::Object> CreateInstanceOfClass(absl::string_view name);

// The same, as a T; null also when the class is not a T.
template <typename T>
std::shared_ptr<T> CreateInstance(absl::string_view name) {
  return std::dynamic_pointer_cast<T>(CreateInstanceOfClass(name));
}

}  // namespace platform::ui

#endif  // TOLVA_PLATFORM_UI_CLASS_REGISTRY_H_

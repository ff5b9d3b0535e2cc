/*
 * Maps class names to factories for the whole process, with one mutex guarding registration and
 * lookup.
 */
#include "platform/ui/class_registry.h"

#include <map>

#include "absl/log/check.h"
#include "absl/synchronization/mutex.h"

namespace platform::ui {
namespace {

struct Registry {
  absl::Mutex mu;
  std::map<std::string, ClassFactory, std::less<>> classes ABSL_GUARDED_BY(mu);
};

Registry& GetRegistry() {
  // Created on first use, so namespace-scope registrations work in whatever order source files are
  // initialised.
  static auto* registry = new Registry;
  return *registry;
}

}  // namespace

bool RegisterClass(std::string name, ClassFactory factory) {
  Registry& registry = GetRegistry();
  absl::MutexLock lock(&registry.mu);
  bool added = registry.classes.emplace(name, std::move(factory)).second;
  CHECK(added) << "class \"" << name << "\" registered twice";
  return true;
}

std::shared_ptr<foundation::Object> CreateInstanceOfClass(absl::string_view name) {
  ClassFactory factory;
  {
    Registry& registry = GetRegistry();
    absl::MutexLock lock(&registry.mu);
    auto it = registry.classes.find(name);
    if (it == registry.classes.end()) return nullptr;
    // Copied out so that the factory runs unlocked; a constructor may then use the registry itself
    // without deadlocking.
    factory = it->second;
  }
  return factory();
}

}  // namespace platform::ui

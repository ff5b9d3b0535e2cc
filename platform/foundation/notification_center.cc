/*
 * Keeps registrations in the order they were added and hands each posted notification to those
 * that match. The mutex guards the list only; posting copies the matches under it and then runs
 * them without it. The token given to an observer is the registration itself, seen as an Object.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace platform::foundation {

struct NotificationCenter::Registration : Object {
  std::string name;
  // Kept apart from sender, because a weak pointer to a dead sender and one that was never set
  // both lock to null.
  bool any_sender = true;
  std::weak_ptr<Object> sender;
  Block block;
  // Atomic because Post() reads it without holding the mutex.
  std::atomic<bool> active{true};

  bool Matches(const Notification& notification) const {
    if (!name.empty() && name != notification.name) return false;
    if (any_sender) return true;
    ObjectPtr wanted = sender.lock();
    return wanted != nullptr && wanted == notification.object;
  }
};

NotificationCenter& NotificationCenter::Default() {
  static auto* center = new NotificationCenter;  // never destroyed
  return *center;
}

ObserverToken NotificationCenter::AddObserver(std::string name, const ObjectPtr& sender,
                                              Block block) {
  auto registration = std::make_shared<Registration>();
  registration->name = std::move(name);
  registration->any_sender = sender == nullptr;
  registration->sender = sender;
  registration->block = std::move(block);
  absl::MutexLock lock(&mu_);
  registrations_.push_back(registration);
  return registration;
}

void NotificationCenter::RemoveObserver(const ObserverToken& token) {
  // A null token, or an Object that is not a registration, gives null here and is ignored.
  auto registration = std::dynamic_pointer_cast<Registration>(token);
  if (registration == nullptr) return;
  // Erasing alone would not reach a Post() that has already copied this registration; the cleared
  // flag makes it skip the block.
  registration->active = false;
  absl::MutexLock lock(&mu_);
  registrations_.erase(std::remove(registrations_.begin(), registrations_.end(), registration),
                       registrations_.end());
}

void NotificationCenter::Post(const Notification& notification) {
  // The shared pointers keep each block alive even if it is removed while it runs.
  std::vector<std::shared_ptr<Registration>> matching;
  {
    absl::MutexLock lock(&mu_);
    for (const auto& registration : registrations_) {
      if (registration->Matches(notification)) matching.push_back(registration);
    }
  }
  // Blocks run outside the lock so that they may use the centre themselves.
  for (const auto& registration : matching) {
    if (registration->active) registration->block(notification);
  }
}

void NotificationCenter::Post(std::string name, ObjectPtr object,
                              std::optional<Dictionary> user_info) {
  Post(Notification{std::move(name), std::move(object), std::move(user_info)});
}

}  // namespace platform::foundation

// The notification centre: observers register a block for a notification
// name and, optionally, one sender; posting runs the matching blocks at once,
// on the posting thread, in the order they were added.
//
//   auto& center = NotificationCenter::Default();
//   ObserverToken token = center.AddObserver(
//       "com.example.did-finish", /*sender=*/nullptr,
//       [](const Notification& n) { ... });
//   center.Post("com.example.did-finish", self, Dictionary{{"key", value}});
//   center.RemoveObserver(token);
#ifndef TOLVA_PLATFORM_FOUNDATION_NOTIFICATION_CENTER_H_
#define TOLVA_PLATFORM_FOUNDATION_NOTIFICATION_CENTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "platform/foundation/object.h"

namespace platform::foundation {

struct Notification {
  std::string name;
  // The sender; may be null.
  ObjectPtr object;
  // Absent when the poster gave none.
  std::optional<Dictionary> user_info;
};

// Identifies one registration for RemoveObserver(). Dropping the token does
// not remove the observer.
using ObserverToken = std::shared_ptr<Object>;

class NotificationCenter {
 public:
  using Block = std::function<void(const Notification&)>;

  // The process-wide centre.
  static NotificationCenter& Default();

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // Runs `block` for every notification named `name` (every name when empty)
  // whose object is `sender` (any object when null). The sender is held
  // weakly: once it is gone, the registration matches nothing.
  ObserverToken AddObserver(std::string name, const ObjectPtr& sender, Block block);

  // After this returns, posts that start later do not run the block; a post
  // already running on another thread may still run it once.
  void RemoveObserver(const ObserverToken& token);

  // Runs the matching blocks on the calling thread before returning. Blocks
  // may add and remove observers and post further notifications.
  void Post(const Notification& notification);
  void Post(std::string name, ObjectPtr object,
            std::optional<Dictionary> user_info = std::nullopt);

 private:
  struct Registration;

  absl::Mutex mu_;
  std::vector<std::shared_ptr<Registration>> registrations_ ABSL_GUARDED_BY(mu_);
};

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_NOTIFICATION_CENTER_H_

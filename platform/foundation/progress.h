// Progress objects: a total and a completed count of work units, readable
// and writable from any thread.
//
//   auto progress = Progress::WithTotalUnitCount(1);
//   ... later, on any thread:
//   progress->set_completed_unit_count(1);
#ifndef TOLVA_PLATFORM_FOUNDATION_PROGRESS_H_
#define TOLVA_PLATFORM_FOUNDATION_PROGRESS_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/foundation/object.h"

namespace platform::foundation {

class Progress : public Object {
 public:
  explicit Progress(int64_t total_unit_count = 0) : total_(total_unit_count) {}
  static std::shared_ptr<Progress> WithTotalUnitCount(int64_t total) {
    return std::make_shared<Progress>(total);
  }

  int64_t total_unit_count() const { return total_; }
  void set_total_unit_count(int64_t count) { total_ = count; }
  int64_t completed_unit_count() const { return completed_; }
  void set_completed_unit_count(int64_t count) { completed_ = count; }

  bool cancellable() const { return cancellable_; }
  void set_cancellable(bool value) { cancellable_ = value; }
  bool pausable() const { return pausable_; }
  void set_pausable(bool value) { pausable_ = value; }

  // completed / total, 0 when the total is not positive.
  double FractionCompleted() const;

  // "<completed> of <total>".
  std::string Description() const override;

 private:
  std::atomic<int64_t> total_;
  std::atomic<int64_t> completed_{0};
  std::atomic<bool> cancellable_{true};
  std::atomic<bool> pausable_{false};
};

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_PROGRESS_H_

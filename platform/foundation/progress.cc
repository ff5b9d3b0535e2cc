/*
 * Derives the fraction and the text of a progress from its atomic counters.
 */
#include "platform/foundation/progress.h"

#include "absl/strings/str_cat.h"

namespace platform::foundation {

double Progress::FractionCompleted() const {
  // Read once, so the check and the division use the same total.
  int64_t total = total_;
  if (total <= 0) return 0;
  return static_cast<double>(completed_) / static_cast<double>(total);
}

std::string Progress::Description() const { return absl::StrCat(completed_.load(), " of ", total_.load()); }

}  // namespace platform::foundation

/*
 * Reads and forces completion from the two unit counts: 0 of 0 is not complete, and tlv_complete
 * turns it into 1 of 1.
 */
#include "sdk/core/tlv_progress.h"

bool tlv_isCompleted(const platform::foundation::Progress& progress) {
  const int64_t total = progress.total_unit_count();
  return total > 0 && progress.completed_unit_count() >= total;
}

void tlv_complete(platform::foundation::Progress& progress) {
  if (progress.total_unit_count() <= 0) progress.set_total_unit_count(1);
  const int64_t total = progress.total_unit_count();
  if (progress.completed_unit_count() < total) progress.set_completed_unit_count(total);
}

// Completion of platform progress objects.
//
//   tlv_complete(*progress);     // total at least 1, completed = total
//   tlv_isCompleted(*progress);  // true
#ifndef TOLVA_SDK_CORE_TLV_PROGRESS_H_
#define TOLVA_SDK_CORE_TLV_PROGRESS_H_

#include "platform/foundation/progress.h"

// The total is above 0 and the completed count has reached it.
bool tlv_isCompleted(const platform::foundation::Progress& progress);

// Raises a total of 0 or below to 1, then the completed count to the total
// when it is below it.
void tlv_complete(platform::foundation::Progress& progress);

#endif  // TOLVA_SDK_CORE_TLV_PROGRESS_H_

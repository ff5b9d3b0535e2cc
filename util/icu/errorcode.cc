/*
 * Reports ICU failures through the log: ERROR from the destructor, FATAL from handleFailure().
 */
#include "util/icu/errorcode.h"

#include "absl/log/log.h"

namespace vskicu {

ErrorCode::~ErrorCode() {
  if (isFailure()) LOG(ERROR) << errorName();
}

void ErrorCode::handleFailure() const { LOG(FATAL) << errorName(); }

}  // namespace vskicu

#include "base/context/request_priority.h"

namespace base {

std::ostream& operator<<(std::ostream& os, RequestPriority priority) {
  // Indexed by the byte shifted right by one; odd classes have no name.
  static constexpr const char* kNames[] = {
      "BEST_EFFORT", "", "TRANSFER", "", "USER_FACING", "", "CONTROL"};
  const unsigned request_class = priority.value() >> 1;
  const char* name =
      request_class < sizeof(kNames) / sizeof(kNames[0]) ? kNames[request_class] : "";
  return os << name << ":"
            << (priority.is_critical() ? "critical" : "non-critical");
}

}  // namespace base

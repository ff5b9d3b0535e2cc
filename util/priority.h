// Priorities of file and storage requests as configuration and flags name
// them, and their conversion to and from base::RequestPriority.
//
//   util::Priority p;
//   if (util::String2Priority("expedited", &p)) ...   // p == 50
//   util::Priority2RequestPriority(p);                // TRANSFER, critical
//
// The named priorities are 10 "besteffort", 50 "expedited" and 100
// "assured"; names are matched exactly, case included.
#ifndef TOLVA_UTIL_PRIORITY_H_
#define TOLVA_UTIL_PRIORITY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "base/context/request_priority.h"

namespace util {

using Priority = int32_t;

inline constexpr Priority kBestEffortPriority = 10;
inline constexpr Priority kExpeditedPriority = 50;
inline constexpr Priority kAssuredPriority = 100;

// Clears `*priorities` and appends 10, 50, 100.
void GetAllPriorities(std::vector<Priority>* priorities);

// The largest named priority not above `priority`; 10 below 10.
Priority CanonicalizePriority(Priority priority);

// The name of a named priority, null for any other value.
const char* Priority2String(Priority priority);

// True, and `*priority` set, when `name` is one of the three names exactly.
bool String2Priority(absl::string_view name, Priority* priority);

// Flag parsing: as String2Priority; `error` is left alone.
bool AbslParseFlag(absl::string_view text, Priority* priority,
                   std::string* error);
// The name of a named priority; any other value as its decimal number.
std::string AbslUnparseFlag(Priority priority);

// 100 -> USER_FACING, 50 -> TRANSFER, 10 -> BEST_EFFORT, all critical; any
// other value gives the default (USER_FACING, critical).
base::RequestPriority Priority2RequestPriority(Priority priority);

// By request class: 2 -> 50, 4 and 6 -> 100, every other class -> 10.
Priority RequestPriority2Priority(base::RequestPriority priority);

}  // namespace util

#endif  // TOLVA_UTIL_PRIORITY_H_

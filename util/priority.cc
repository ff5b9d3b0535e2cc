/*
 * Maps priorities to names and back through one small table, which also drives listing and
 * rounding. The conversions to and from request priorities are separate switches, so a new named
 * priority needs a table row and a case in each of them.
 */
#include "util/priority.h"

#include "absl/strings/str_cat.h"

namespace util {
namespace {

struct NamedPriority {
  Priority value;
  const char* name;
};
// Rows must stay in ascending order: CanonicalizePriority keeps the last row not above its
// argument, and GetAllPriorities returns them as they stand.
constexpr NamedPriority kNamedPriorities[] = {
    {kBestEffortPriority, "besteffort"},
    {kExpeditedPriority, "expedited"},
    {kAssuredPriority, "assured"},
};

}  // namespace

void GetAllPriorities(std::vector<Priority>* priorities) {
  priorities->clear();
  for (const NamedPriority& p : kNamedPriorities) {
    priorities->push_back(p.value);
  }
}

Priority CanonicalizePriority(Priority priority) {
  // This start value stands when no row qualifies, as for -5. For 75 the rows 10 and 50 qualify
  // and 100 does not, so the result is 50.
  Priority result = kBestEffortPriority;
  for (const NamedPriority& p : kNamedPriorities) {
    if (p.value <= priority) result = p.value;
  }
  return result;
}

const char* Priority2String(Priority priority) {
  for (const NamedPriority& p : kNamedPriorities) {
    if (p.value == priority) return p.name;
  }
  return nullptr;
}

bool String2Priority(absl::string_view name, Priority* priority) {
  for (const NamedPriority& p : kNamedPriorities) {
    if (name == p.name) {
      *priority = p.value;
      return true;
    }
  }
  return false;
}

bool AbslParseFlag(absl::string_view text, Priority* priority,
                   std::string* error) {
  return String2Priority(text, priority);
}

std::string AbslUnparseFlag(Priority priority) {
  if (const char* name = Priority2String(priority)) return name;
  return absl::StrCat(priority);
}

base::RequestPriority Priority2RequestPriority(Priority priority) {
  switch (priority) {
    case kAssuredPriority:
      return base::RequestPriority(base::RequestPriority::USER_FACING, true);
    case kExpeditedPriority:
      return base::RequestPriority(base::RequestPriority::TRANSFER, true);
    case kBestEffortPriority:
      return base::RequestPriority(base::RequestPriority::BEST_EFFORT, true);
    // Values between the named ones are not rounded here: 75 gets the default, not TRANSFER. Call
    // CanonicalizePriority first where rounding is wanted.
    default:
      return base::RequestPriority();
  }
}

Priority RequestPriority2Priority(base::RequestPriority priority) {
  // The critical flag plays no part; only the class number is looked at.
  switch (static_cast<int>(priority.request_class())) {
    case 2:
      return kExpeditedPriority;
    case 4:
    case 6:
      return kAssuredPriority;
    default:
      return kBestEffortPriority;
  }
}

}  // namespace util

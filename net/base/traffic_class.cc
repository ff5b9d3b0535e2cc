/*
 * Answers questions about traffic classes from one table holding a name, a type-of-service byte
 * and a priority rank per class. The class number is the table index, so lookups by class check
 * the range first, while lookups by name scan the rows. Text parsing normalises its input before
 * that scan, whereas OptionalTrafficClass matches the name as given. The request priority comes
 * from a separate switch, which has to be kept in step with the table.
 */
#include "net/base/traffic_class.h"

#include <array>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"

namespace net_base {
namespace {

struct ClassInfo {
  const char* name;
  int ip_tos;
  // Independent of the class number: BE0 is number 7 but ranks 1, below BE1, which is number 0 and
  // ranks 3.
  int rank;  // 0 the lowest priority, 11 the highest
};

// Indexed by the class number.
constexpr std::array<ClassInfo, 12> kClasses = {{
    {"BE1", 0, 3},
    {"AF1", 32, 4},
    {"AF2", 64, 6},
    {"AF3", 96, 8},
    {"AF4", 128, 9},
    {"NC1", 224, 11},
    {"NC0", 208, 10},
    {"BE0", 16, 1},
    {"LLQ", 20, 0},
    {"LLQ1", 52, 2},
    {"LLQ2", 84, 5},
    {"LLQ3", 116, 7},
}};

// An enum variable can hold a number outside its enumerators, so this guards each index into
// kClasses, negative values included.
bool InRange(int tc) { return tc >= 0 && tc < static_cast<int>(kClasses.size()); }

int Rank(qos::TrafficClass tc) {
  if (!InRange(tc)) {
    LOG(ERROR) << "Invalid QoS " << static_cast<int>(tc);
    // One below the lowest real rank, so an invalid class loses to every valid one.
    return -1;
  }
  return kClasses[tc].rank;
}

// Matches case exactly and leaves *tc alone on failure; callers rely on that to keep a default in
// place.
bool FindName(absl::string_view name, qos::TrafficClass* tc) {
  for (size_t i = 0; i < kClasses.size(); ++i) {
    if (name == kClasses[i].name) {
      *tc = static_cast<qos::TrafficClass>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

namespace qos {

bool AbslParseFlag(absl::string_view text, TrafficClassFlag* flag, std::string* error) {
  if (StringToTrafficClass(text, &flag->value)) return true;
  *error = absl::StrCat("Cannot parse TrafficClassFlag from: ", text);
  return false;
}

// A written name parses back to the same class, because the table's names are already upper case
// without spaces.
std::string AbslUnparseFlag(const TrafficClassFlag& flag) {
  std::string ret = TrafficClassToStringOrDefault(flag.value, "");
  CHECK(!ret.empty()) << "Failed to convert TrafficClass to string. TrafficClass set to "
                         "invalid enum value: "
                      << static_cast<int>(flag.value);
  return ret;
}

}  // namespace qos

OptionalTrafficClass::OptionalTrafficClass(const std::string& name) {
  // An unknown name leaves value_ at BE1. " af2 " is absent here, though StringToTrafficClass
  // accepts it.
  present_ = FindName(name, &value_);
}

// These two constants must match ranks 0 and 11 in kClasses; nothing derives them from the table.
qos::TrafficClass GetLowestTrafficClass() { return qos::LLQ; }
qos::TrafficClass GetHighestTrafficClass() { return qos::NC1; }

bool IsHigherPriorityThan(qos::TrafficClass a, qos::TrafficClass b) { return Rank(a) > Rank(b); }
// Two invalid classes both rank -1, so this holds for them while IsHigherPriorityThan does not.
bool IsAtLeastPriority(qos::TrafficClass a, qos::TrafficClass b) { return Rank(a) >= Rank(b); }

bool StringToTrafficClass(absl::string_view text, qos::TrafficClass* tc) {
  // The upper-cased temporary lives until the full expression ends, which covers FindName's view
  // of it.
  return FindName(absl::AsciiStrToUpper(absl::StripAsciiWhitespace(text)), tc);
}

qos::TrafficClass StringToTrafficClassOrDefault(absl::string_view text,
                                                qos::TrafficClass default_class) {
  qos::TrafficClass tc = default_class;
  // The result can be ignored because a failed parse leaves the preset default in tc.
  StringToTrafficClass(text, &tc);
  return tc;
}

std::string TrafficClassToStringOrDefault(qos::TrafficClass tc, const std::string& default_name) {
  if (!InRange(tc)) {
    VLOG(4) << "Invalid TrafficClass enum value: " << static_cast<int>(tc);
    return default_name;
  }
  return kClasses[tc].name;
}

bool TrafficClassToIpTos(qos::TrafficClass tc, int* tos) {
  if (!InRange(tc)) return false;
  *tos = kClasses[tc].ip_tos;
  return true;
}

base::RequestPriority TrafficClassToRequestPriority(const OptionalTrafficClass& tc) {
  using base::RequestPriority;
  if (!tc.has_value()) return RequestPriority(RequestPriority::BEST_EFFORT, false);
  // The groups follow rank: 0-3 are best effort, 4-9 transfer and 10-11 control, which is why LLQ2
  // (5) and LLQ3 (7) part from LLQ and LLQ1. Without a default label, an invalid value drops to
  // the error below.
  switch (tc.value()) {
    case qos::BE1:
    case qos::BE0:
    case qos::LLQ:
    case qos::LLQ1:
      return RequestPriority(RequestPriority::BEST_EFFORT, false);
    case qos::NC1:
    case qos::NC0:
      return RequestPriority(RequestPriority::CONTROL, false);
    case qos::AF1:
    case qos::AF2:
    case qos::AF3:
    case qos::AF4:
    case qos::LLQ2:
    case qos::LLQ3:
      return RequestPriority(RequestPriority::TRANSFER, false);
  }
  LOG(ERROR) << "Invalid QoS " << static_cast<int>(tc.value());
  return RequestPriority();
}

}  // namespace net_base

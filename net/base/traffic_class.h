// Network traffic classes: their names, IP type-of-service bytes, priority
// order, text and flag forms, and the request priority a file call takes
// from one.
//
//   net_base::qos::TrafficClass tc;
//   if (net_base::StringToTrafficClass(" af2 ", &tc)) ...       // AF2
//   net_base::IsHigherPriorityThan(net_base::qos::AF1, net_base::qos::BE1);  // true
//   net_base::TrafficClassToRequestPriority(net_base::OptionalTrafficClass("NC1"));
//       // CONTROL, not critical
#ifndef TOLVA_NET_BASE_TRAFFIC_CLASS_H_
#define TOLVA_NET_BASE_TRAFFIC_CLASS_H_

#include <string>

#include "absl/strings/string_view.h"
#include "base/context/request_priority.h"
#include "net/base/traffic_class.pb.h"

namespace net_base {
namespace qos {

// A flag's value: a traffic class (BE1 by default), written as its name.
struct TrafficClassFlag {
  TrafficClassFlag() = default;
  TrafficClassFlag(TrafficClass tc) : value(tc) {}  // NOLINT: implicit by design
  operator TrafficClass() const { return value; }   // NOLINT

  TrafficClass value = BE1;
};

// Parses with StringToTrafficClass; on failure `error` names the text.
bool AbslParseFlag(absl::string_view text, TrafficClassFlag* flag, std::string* error);
// The class name; a value outside the enumeration is a fatal check failure.
std::string AbslUnparseFlag(const TrafficClassFlag& flag);

}  // namespace qos

// A traffic class that may be absent.
class OptionalTrafficClass {
 public:
  OptionalTrafficClass() = default;
  explicit OptionalTrafficClass(qos::TrafficClass tc) : present_(true), value_(tc) {}
  // Present exactly when `name` is one of the twelve names as written (case
  // and white space included).
  explicit OptionalTrafficClass(const std::string& name);

  bool has_value() const { return present_; }
  // Meaningful only when has_value().
  qos::TrafficClass value() const { return value_; }

 private:
  bool present_ = false;
  qos::TrafficClass value_ = qos::BE1;
};

qos::TrafficClass GetLowestTrafficClass();   // LLQ
qos::TrafficClass GetHighestTrafficClass();  // NC1

// By priority rank; a value outside the enumeration logs an error and ranks
// below every class.
bool IsHigherPriorityThan(qos::TrafficClass a, qos::TrafficClass b);
bool IsAtLeastPriority(qos::TrafficClass a, qos::TrafficClass b);

// Strips ASCII white space, upper-cases and matches a name exactly; writes
// `*tc` only on success.
bool StringToTrafficClass(absl::string_view text, qos::TrafficClass* tc);
qos::TrafficClass StringToTrafficClassOrDefault(absl::string_view text,
                                                qos::TrafficClass default_class);
// The class name, or `default_name` for a value outside the enumeration.
std::string TrafficClassToStringOrDefault(qos::TrafficClass tc, const std::string& default_name);

// The IP type-of-service byte; false, `*tos` untouched, outside the
// enumeration.
bool TrafficClassToIpTos(qos::TrafficClass tc, int* tos);

// Absent and the best-effort classes: BEST_EFFORT; NC1 and NC0: CONTROL; the
// assured-forwarding classes, LLQ2 and LLQ3: TRANSFER; never critical. A
// present value outside the enumeration logs an error and gives the default
// request priority.
base::RequestPriority TrafficClassToRequestPriority(const OptionalTrafficClass& tc);

}  // namespace net_base

#endif  // TOLVA_NET_BASE_TRAFFIC_CLASS_H_

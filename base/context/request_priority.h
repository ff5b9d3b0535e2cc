// The one-byte priority class that file and storage requests carry.
//
//   base::RequestPriority p(base::RequestPriority::TRANSFER, false);
//   p.request_class();   // TRANSFER
//   std::cout << p;      // "TRANSFER:non-critical"
//
// Bit 0 is the critical flag, bits 1 to 7 the request class. The default is
// USER_FACING and critical (the byte 9).
#ifndef TOLVA_BASE_CONTEXT_REQUEST_PRIORITY_H_
#define TOLVA_BASE_CONTEXT_REQUEST_PRIORITY_H_

#include <cstdint>
#include <ostream>

namespace base {

class RequestPriority {
 public:
  enum RequestClass : uint8_t {
    BEST_EFFORT = 0,
    TRANSFER = 2,
    USER_FACING = 4,
    CONTROL = 6,
  };

  constexpr RequestPriority() : value_(kDefault) {}
  constexpr RequestPriority(RequestClass request_class, bool critical)
      : value_(static_cast<uint8_t>(request_class * 2 + (critical ? 1 : 0))) {}

  RequestClass request_class() const {
    return static_cast<RequestClass>(value_ >> 1);
  }
  void set_request_class(RequestClass request_class) {
    value_ = static_cast<uint8_t>(request_class * 2 + (value_ & 1));
  }
  bool is_critical() const { return (value_ & 1) != 0; }
  void set_is_critical(bool critical) {
    value_ = static_cast<uint8_t>((value_ & ~1) | (critical ? 1 : 0));
  }
  void Swap(RequestPriority* other) {
    uint8_t v = value_;
    value_ = other->value_;
    other->value_ = v;
  }
  // The raw byte.
  uint8_t value() const { return value_; }

  friend bool operator==(RequestPriority a, RequestPriority b) {
    return a.value_ == b.value_;
  }
  friend bool operator!=(RequestPriority a, RequestPriority b) {
    return !(a == b);
  }

 private:
  static constexpr uint8_t kDefault = USER_FACING * 2 + 1;
  uint8_t value_;
};

// The class name ("" for classes without one), ":", then "critical" or
// "non-critical".
std::ostream& operator<<(std::ostream& os, RequestPriority priority);

}  // namespace base

#endif  // TOLVA_BASE_CONTEXT_REQUEST_PRIORITY_H_

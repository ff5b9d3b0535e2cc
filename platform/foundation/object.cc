/*
 * Gives objects a default description by address and converts boxed numbers. Integers and bools
 * share integer_, so kDouble is the only kind that needs its own case.
 */
#include "platform/foundation/object.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace platform::foundation {

std::string Object::Description() const {
  return absl::StrFormat("<object %p>", static_cast<const void*>(this));
}

int64_t NumberObject::integer_value() const {
  // The cast drops the fraction: 2.7 gives 2 and -2.7 gives -2.
  return kind_ == Kind::kDouble ? static_cast<int64_t>(double_) : integer_;
}

double NumberObject::double_value() const {
  return kind_ == Kind::kDouble ? double_ : static_cast<double>(integer_);
}

std::string NumberObject::Description() const {
  return kind_ == Kind::kDouble ? absl::StrCat(double_) : absl::StrCat(integer_);
}

}  // namespace platform::foundation

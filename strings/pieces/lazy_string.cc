/*
 * Implements copying and setting so that the pointer stays null until text arrives and later sets
 * reuse the same string object.
 */
#include "strings/pieces/lazy_string.h"

namespace TOLVAx_strings {

const std::string& EmptyString() {
  // Never destroyed, so references to it stay valid even in destructors that run at exit.
  static const std::string* const empty = new std::string;
  return *empty;
}

void LazyString::CopyFrom(const LazyString& other) {
  if (&other == this) return;
  if (other.value_ == nullptr) {
    clear();
    return;
  }
  set(*other.value_);
}

void LazyString::set(absl::string_view text) {
  if (value_ == nullptr) {
    value_ = std::make_unique<std::string>(text);
    return;
  }
  // Assigning in place keeps `text` readable when it points into this same value.
  value_->assign(text.data(), text.size());
}

}  // namespace TOLVAx_strings

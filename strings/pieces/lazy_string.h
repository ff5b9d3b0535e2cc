// LazyString: a string holder that allocates only once a value is set, for
// records where most string fields stay empty.
//
//   TOLVAx_strings::LazyString name;   // no allocation; reads as ""
//   name.set("x");
//   const std::string& v = name.get();
#ifndef TOLVA_STRINGS_PIECES_LAZY_STRING_H_
#define TOLVA_STRINGS_PIECES_LAZY_STRING_H_

#include <memory>
#include <string>

#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

// One shared empty string, created on first use and never freed.
const std::string& EmptyString();

class LazyString {
 public:
  LazyString() = default;
  // Copies keep the other's state: an unset other gives an unset copy.
  LazyString(const LazyString& other) { CopyFrom(other); }
  LazyString& operator=(const LazyString& other) {
    CopyFrom(other);
    return *this;
  }
  LazyString(LazyString&&) = default;
  LazyString& operator=(LazyString&&) = default;

  void CopyFrom(const LazyString& other);

  // The value; the shared empty string while unset.
  const std::string& get() const { return value_ != nullptr ? *value_ : EmptyString(); }
  bool is_set() const { return value_ != nullptr; }

  // Allocates on the first call, then assigns.
  void set(absl::string_view text);
  // Frees the value and returns to unset.
  void clear() { value_.reset(); }

  // Equal contents, an unset value counting as empty.
  bool Equals(const LazyString& other) const { return get() == other.get(); }

 private:
  std::unique_ptr<std::string> value_;
};

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_PIECES_LAZY_STRING_H_

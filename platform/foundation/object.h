// The base of reference-counted platform objects, and boxed strings and
// numbers, so that dictionaries such as notification user info and error user
// info can hold values of any kind and readers can check what they got.
//
//   Dictionary info{{"count", NumberObject::Make(3)},
//                   {"model", model}};  // any std::shared_ptr<Object>
//   if (auto m = ValueAs<MyModel>(info, "model")) { ... }  // null if absent
//                                                           // or not a MyModel
#ifndef TOLVA_PLATFORM_FOUNDATION_OBJECT_H_
#define TOLVA_PLATFORM_FOUNDATION_OBJECT_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "absl/strings/string_view.h"

namespace platform::foundation {

// Objects are always owned by std::shared_ptr; work that finishes later holds
// them weakly (weak_from_this()).
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;

  // Text for logs and messages.
  virtual std::string Description() const;
};

using ObjectPtr = std::shared_ptr<Object>;

// String keys to objects; a null value counts as absent.
using Dictionary = std::map<std::string, ObjectPtr, std::less<>>;

// The value under `key` as a T, or null when absent or of another type.
template <typename T>
std::shared_ptr<T> ValueAs(const Dictionary& dictionary, absl::string_view key) {
  auto it = dictionary.find(key);
  if (it == dictionary.end()) return nullptr;
  return std::dynamic_pointer_cast<T>(it->second);
}

class StringObject final : public Object {
 public:
  explicit StringObject(std::string value) : value_(std::move(value)) {}
  static std::shared_ptr<StringObject> Make(std::string value) {
    return std::make_shared<StringObject>(std::move(value));
  }

  const std::string& value() const { return value_; }
  std::string Description() const override { return value_; }

 private:
  const std::string value_;
};

// An integer, a floating-point number or a bool.
class NumberObject final : public Object {
 public:
  enum class Kind { kInteger, kDouble, kBool };

  explicit NumberObject(int64_t value) : kind_(Kind::kInteger), integer_(value) {}
  explicit NumberObject(double value) : kind_(Kind::kDouble), double_(value) {}
  explicit NumberObject(bool value) : kind_(Kind::kBool), integer_(value ? 1 : 0) {}
  template <typename T>
  static std::shared_ptr<NumberObject> Make(T value) {
    if constexpr (std::is_same_v<T, bool>) {
      return std::make_shared<NumberObject>(value);
    } else if constexpr (std::is_integral_v<T>) {
      return std::make_shared<NumberObject>(static_cast<int64_t>(value));
    } else {
      return std::make_shared<NumberObject>(static_cast<double>(value));
    }
  }

  Kind kind() const { return kind_; }
  int64_t integer_value() const;
  double double_value() const;
  bool bool_value() const { return kind_ == Kind::kDouble ? double_ != 0 : integer_ != 0; }
  // "3", "0.5", "1" or "0" for bools.
  std::string Description() const override;

 private:
  Kind kind_;
  int64_t integer_ = 0;
  double double_ = 0;
};

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_OBJECT_H_

// Registers a class that nothing refers to: it reaches a test only if its
// library is linked whole.
#include <string>

#include "absl/strings/str_cat.h"
#include "util/registration/registerer_test_shape.h"

namespace util_registration {
namespace registration_test {
namespace {

class PluginCircle : public Shape {
 public:
  explicit PluginCircle(int size) : size_(size) {}
  std::string Describe() const override {
    return absl::StrCat("circle of ", size_);
  }

 private:
  int size_;
};

TOLVA_REGISTER_CLASS(ShapeRegisterer, PluginCircle, "PluginCircle");
TOLVA_REGISTER_ALIAS(ShapeRegisterer, "round", "PluginCircle");
TOLVA_REGISTER_ALIAS(ShapeRegisterer, "dangling", "NeverRegistered");

}  // namespace
}  // namespace registration_test
}  // namespace util_registration

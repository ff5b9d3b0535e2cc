// A small interface with a class registry, shared by the registry tests and
// the test library that registers into it.
#ifndef TOLVA_UTIL_REGISTRATION_REGISTERER_TEST_SHAPE_H_
#define TOLVA_UTIL_REGISTRATION_REGISTERER_TEST_SHAPE_H_

#include <string>

#include "util/registration/registerer.h"

namespace util_registration {
namespace registration_test {

class Shape {
 public:
  virtual ~Shape() = default;
  virtual std::string Describe() const = 0;
};

using ShapeRegisterer = ClassRegisterer<Shape, int>;

}  // namespace registration_test
}  // namespace util_registration

#endif  // TOLVA_UTIL_REGISTRATION_REGISTERER_TEST_SHAPE_H_

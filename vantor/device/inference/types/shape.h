// Shape: up to kMaxRank (6) signed dimensions, outermost first; -1 marks a
// dimension of unknown size and rank 0 is a scalar.
//
//   Shape shape({1, 128, -1});
//   shape.DebugString();     // "[1,128,-1]"
//   shape.element_count();   // 0: a dimension is unknown
//   shape.ResolveAxis(-1);   // 2
//
// More than kMaxRank dimensions is a programming error that stops the
// process; dimensions read from files go through TensorAttr::FromDef, which
// refuses them.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_SHAPE_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_SHAPE_H_

#include <cstdint>
#include <initializer_list>
#include <string>

#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "flatbuffers/flatbuffers.h"

namespace vantor {
namespace device {
namespace inference {

class Shape {
 public:
  static constexpr int kMaxRank = 6;

  Shape() = default;
  Shape(const int* dims, int rank);
  Shape(std::initializer_list<int> dims) : Shape(dims.begin(), static_cast<int>(dims.size())) {}
  explicit Shape(absl::Span<const int> dims) : Shape(dims.data(), static_cast<int>(dims.size())) {}
  // A null vector gives rank 0.
  explicit Shape(const flatbuffers::Vector<int>* dims);

  int rank() const { return rank_; }
  int size() const { return rank_; }
  bool empty() const { return rank_ == 0; }
  int operator[](int i) const { return dims_[i]; }
  int& operator[](int i) { return dims_[i]; }
  const int* data() const { return dims_; }
  int* begin() { return dims_; }
  int* end() { return dims_ + rank_; }
  const int* begin() const { return dims_; }
  const int* end() const { return dims_ + rank_; }

  // dims[start, start + length); -1 means up to the rank.
  absl::Span<const int> subspan(int start, int length = -1) const;

  // Edit in place, moving later dimensions by one; the caller keeps the
  // rank within kMaxRank.
  void push_back(int d);
  void insert(int* position, int d);
  void erase(int* position);

  // 1 for rank 0, 0 when a dimension is -1, else the product of the
  // dimensions.
  int32_t element_count() const;

  // A negative axis counts from the end; rank 0 accepts 0 and -1.
  absl::StatusOr<int> ResolveAxis(int axis) const;

  // "[" + the dimensions joined by "," + "]".
  std::string DebugString() const;

  friend bool operator==(const Shape& a, const Shape& b);
  friend bool operator!=(const Shape& a, const Shape& b) { return !(a == b); }

 private:
  int32_t rank_ = 0;
  int32_t dims_[kMaxRank] = {};
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_SHAPE_H_

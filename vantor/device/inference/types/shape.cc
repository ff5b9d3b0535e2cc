/*
 * Keeps dimensions in a fixed array inside the object, with rank_ telling how many are in use. The
 * constructors shown here end in the pointer one, the only place that checks the limit; the
 * editing methods change array and rank without a check. Counting and axis lookup read only the
 * first rank_ entries.
 */
#include "vantor/device/inference/types/shape.h"

#include <algorithm>

#include "absl/log/check.h"
#include "absl/strings/str_join.h"
#include "util/status/status_builder.h"

namespace vantor {
namespace device {
namespace inference {

Shape::Shape(const int* dims, int rank) {
  const int size = rank;
  CHECK(size <= kMaxRank) << "Max rank of " << kMaxRank << ", shape has " << rank;
  // A negative rank becomes 0, and with 0 nothing is read from dims, which may then be null.
  rank_ = std::max(rank, 0);
  std::copy_n(dims, rank_, dims_);
}

Shape::Shape(const flatbuffers::Vector<int>* dims)
    : Shape(dims == nullptr ? nullptr : dims->data(),
            dims == nullptr ? 0 : static_cast<int>(dims->size())) {}

absl::Span<const int> Shape::subspan(int start, int length) const {
  return absl::Span<const int>(dims_, rank_).subspan(start, length < 0 ? absl::Span<const int>::npos
                                                                       : static_cast<size_t>(length));
}

void Shape::push_back(int d) { dims_[rank_++] = d; }

void Shape::insert(int* position, int d) {
  // Copies from the back because the ranges overlap, and before rank_ changes because end()
  // depends on it.
  std::copy_backward(position, end(), end() + 1);
  *position = d;
  ++rank_;
}

void Shape::erase(int* position) {
  std::copy(position + 1, end(), position);
  --rank_;
}

int32_t Shape::element_count() const {
  // Wraps like 32-bit arithmetic rather than overflowing; attributes read
  // from files are refused when their count does not fit.
  int32_t count = 1;
  for (int i = 0; i < rank_; ++i) {
    if (dims_[i] == -1) return 0;
    // The 64-bit product cannot overflow; narrowing it wraps, so 65536 * 32768 gives -2^31.
    count = static_cast<int32_t>(int64_t{count} * dims_[i]);
  }
  return count;
}

absl::StatusOr<int> Shape::ResolveAxis(int axis) const {
  if (rank_ == 0 && (axis == 0 || axis == -1)) return 0;
  // For rank 3, -1 becomes 2, while -4 becomes -1 and is refused.
  const int resolved = axis < 0 ? axis + rank_ : axis;
  if (resolved < 0 || resolved >= rank_) {
    return util::InvalidArgumentErrorBuilder() << "Axis " << resolved << " (orig " << axis
                                               << ") out of bounds of rank " << rank_;
  }
  return resolved;
}

std::string Shape::DebugString() const {
  return "[" + absl::StrJoin(begin(), end(), ",") + "]";
}

bool operator==(const Shape& a, const Shape& b) {
  // The rank test comes first so that std::equal does not read past b's dimensions.
  return a.rank_ == b.rank_ && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace inference
}  // namespace device
}  // namespace vantor

#include "util/bitmap/bitmap.h"

#include <cstdint>

namespace util {
namespace bitmap {
namespace internal {

template class BasicBitmap<uint32_t>;
template class BasicBitmap<uint64_t>;

}  // namespace internal
}  // namespace bitmap
}  // namespace util

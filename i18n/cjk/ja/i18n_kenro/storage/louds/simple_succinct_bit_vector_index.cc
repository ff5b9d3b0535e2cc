#include "i18n/cjk/ja/i18n_kenro/storage/louds/simple_succinct_bit_vector_index.h"

#include <bit>
#include <climits>
#include <cstdint>

#include "absl/log/log.h"

namespace i18n_kenro {
namespace storage {
namespace louds {

bool SimpleSuccinctBitVectorIndex::Init(const uint8_t* data, int length) {
  Reset();
  if (length < 0 || length % 4 != 0) {
    LOG(ERROR) << "bit vector of " << length << " bytes is not whole 32-bit words";
    return false;
  }
  // Bit positions and counts are ints.
  if (length > INT_MAX / 8) {
    LOG(ERROR) << "bit vector of " << length << " bytes is too long";
    return false;
  }
  const size_t bytes = static_cast<size_t>(length);
  bits_.Build(data, bytes, 8 * bytes, /*select0=*/true, /*select1=*/true);
  return true;
}

int SimpleSuccinctBitVectorIndex::OnesFrom(int pos) const {
  if (pos < 0) return 0;
  int run = 0;
  while (pos < bits()) {
    const int shift = pos % 64;
    const uint64_t zeros = ~bits_.Unit(pos / 64) >> shift;
    // Past the last byte the unit reads zeros, which end the run there.
    if (zeros != 0) return run + std::countr_zero(zeros);
    run += 64 - shift;
    pos += 64 - shift;
  }
  return run;
}

}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro

#include "i18n/cjk/ja/i18n_kenro/storage/louds/simple_succinct_bit_vector_index.h"

#include <bit>
#include <climits>
#include <cstdint>

#include "absl/log/log.h"

namespace i18n_kenro {
namespace storage {
namespace louds {

namespace {

// Zeros (ones) of `count` split into `blocks` blocks: at least 1, all of
// them for 0 blocks.
size_t SelectStep(size_t count, size_t blocks) {
  const size_t step = blocks == 0 ? count : count / blocks;
  return step < 1 ? 1 : step;
}

}  // namespace

bool SimpleSuccinctBitVectorIndex::Init(const uint8_t* data, int length, size_t select0_blocks,
                                        size_t select1_blocks) {
  Reset();
  if (chunk_bytes_ <= 0 || chunk_bytes_ % 4 != 0) {
    LOG(ERROR) << "chunk of " << chunk_bytes_ << " bytes is not whole 32-bit words";
    return false;
  }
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
  size_t ones = 0;
  for (size_t i = 0; i < bytes; ++i) ones += static_cast<size_t>(std::popcount(data[i]));
  const i18n_succinct::SelectSampling sampling{
      SelectStep(8 * bytes - ones, select0_blocks), SelectStep(ones, select1_blocks),
      8 * static_cast<size_t>(chunk_bytes_)};
  bits_.Build(data, bytes, 8 * bytes, sampling);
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

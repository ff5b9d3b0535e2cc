#include "i18n/cjk/ja/i18n_kenro/storage/louds/simple_succinct_bit_vector_index.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdint>
#include <cstring>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/log/log.h"

namespace i18n_kenro {
namespace storage {
namespace louds {

// Position of the (k + 1)-th 1-bit of each byte value, for k from 0 to 7.
constexpr auto kSelectInByte = [] {
  std::array<std::array<uint8_t, 8>, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    int k = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (byte & (1 << bit)) table[byte][k++] = static_cast<uint8_t>(bit);
    }
  }
  return table;
}();

// The bodies of rank and select, compiled twice: once for any x86-64 and
// once with POPCNT, whose count instruction the generic build cannot use.
// `Pop` only names the instantiation; the count is the builtin either way.
struct GenericPop {};
struct HardwarePop {};

template <typename Pop>
struct IndexOps {
  using Index = SimpleSuccinctBitVectorIndex;

  ABSL_ATTRIBUTE_ALWAYS_INLINE static int Count(uint32_t w) { return __builtin_popcount(w); }

  ABSL_ATTRIBUTE_ALWAYS_INLINE static int Rank1(const Index& x, int n) {
    n = std::clamp(n, 0, x.bits());
    const int chunk = n / (8 * x.chunk_bytes_);
    int result = x.index_[chunk];
    const int last_word = n / 32;
    for (int w = chunk * (x.chunk_bytes_ / 4); w < last_word; ++w) result += Count(x.Word(w));
    if (n % 32 != 0) result += Count(x.Word(last_word) & ((1u << (n % 32)) - 1));
    return result;
  }

  // Zeros (or ones) before the chunk at index position k.
  ABSL_ATTRIBUTE_ALWAYS_INLINE static int Before(const Index& x, int k, bool zeros) {
    return zeros ? 8 * x.chunk_bytes_ * k - x.index_[k] : x.index_[k];
  }

  ABSL_ATTRIBUTE_ALWAYS_INLINE static int Select(const Index& x, int n, bool zeros) {
    if (n < 1) return -1;
    if (n > (zeros ? x.CountZeros() : x.CountOnes())) return x.bits();
    const std::vector<int>& blocks = zeros ? x.select0_blocks_ : x.select1_blocks_;
    const int step = zeros ? x.select0_step_ : x.select1_step_;
    const size_t b = std::min<size_t>(n / step, blocks.size() - 2);
    // The first chunk with at least n before it lies in [lo, hi].
    int lo = blocks[b], hi = blocks[b + 1];
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (Before(x, mid, zeros) >= n) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    const int chunk = lo - 1;
    int g = n - Before(x, chunk, zeros);
    const int words = x.length_ / 4;
    for (int w = chunk * (x.chunk_bytes_ / 4); w < words; ++w) {
      uint32_t word = zeros ? ~x.Word(w) : x.Word(w);
      const int count = Count(word);
      if (count < g) {
        g -= count;
        continue;
      }
      // The byte that holds the g-th 1-bit, then the bit within it.
      int shift = 0;
      for (int c; (c = Count((word >> shift) & 0xFF)) < g; shift += 8) g -= c;
      return w * 32 + shift + kSelectInByte[(word >> shift) & 0xFF][g - 1];
    }
    return x.bits();
  }
};

namespace {

__attribute__((target("popcnt"))) int Rank1Popcnt(const SimpleSuccinctBitVectorIndex& x, int n) {
  return IndexOps<HardwarePop>::Rank1(x, n);
}
__attribute__((target("popcnt"))) int SelectPopcnt(const SimpleSuccinctBitVectorIndex& x, int n,
                                                   bool zeros) {
  return IndexOps<HardwarePop>::Select(x, n, zeros);
}
int Rank1Generic(const SimpleSuccinctBitVectorIndex& x, int n) {
  return IndexOps<GenericPop>::Rank1(x, n);
}
int SelectGeneric(const SimpleSuccinctBitVectorIndex& x, int n, bool zeros) {
  return IndexOps<GenericPop>::Select(x, n, zeros);
}

bool HasPopcnt() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
}

}  // namespace

SimpleSuccinctBitVectorIndex::SimpleSuccinctBitVectorIndex(int chunk_bytes)
    : chunk_bytes_(chunk_bytes) {
  Reset();
}

void SimpleSuccinctBitVectorIndex::Reset() {
  data_ = nullptr;
  length_ = 0;
  index_.assign(1, 0);
  select0_step_ = select1_step_ = 1;
  select0_blocks_.assign({0, 0});
  select1_blocks_.assign({0, 0});
  static const bool popcnt = HasPopcnt();
  popcnt_ = popcnt;
}

uint32_t SimpleSuccinctBitVectorIndex::Word(int i) const {
  uint32_t w;
  std::memcpy(&w, data_ + 4 * static_cast<size_t>(i), 4);
  return w;
}

bool SimpleSuccinctBitVectorIndex::Init(const uint8_t* data, int length, size_t select0_blocks,
                                        size_t select1_blocks) {
  Reset();
  if (length < 0 || length % 4 != 0) {
    LOG(ERROR) << "bit vector of " << length << " bytes is not whole 32-bit words";
    return false;
  }
  // Bit positions, and the bits before the last chunk's end, are ints.
  if (length > INT32_MAX / 8 - chunk_bytes_) {
    LOG(ERROR) << "bit vector of " << length << " bytes is too long";
    return false;
  }
  data_ = data;
  length_ = length;
  const int chunks = (length + chunk_bytes_ - 1) / chunk_bytes_;
  index_.assign(chunks + 1, 0);
  const int words_per_chunk = chunk_bytes_ / 4;
  int ones = 0;
  for (int w = 0; w < length / 4; ++w) {
    if (w % words_per_chunk == 0) index_[w / words_per_chunk] = ones;
    ones += __builtin_popcount(Word(w));
  }
  index_[chunks] = ones;

  const auto table = [this, chunks](size_t blocks, int total, bool zeros, int* step,
                                    std::vector<int>* out) {
    *step = std::max(1, blocks == 0 ? total : total / static_cast<int>(blocks));
    out->assign(1, 0);
    int k = 0;
    for (size_t j = 1; j <= blocks; ++j) {
      const int64_t want = static_cast<int64_t>(*step) * static_cast<int64_t>(j);
      while (k < chunks && IndexOps<GenericPop>::Before(*this, k, zeros) < want) ++k;
      out->push_back(k);
    }
    out->push_back(chunks);
  };
  table(select0_blocks, CountZeros(), true, &select0_step_, &select0_blocks_);
  table(select1_blocks, CountOnes(), false, &select1_step_, &select1_blocks_);
  return true;
}

int SimpleSuccinctBitVectorIndex::Rank1(int n) const {
  return popcnt_ ? Rank1Popcnt(*this, n) : Rank1Generic(*this, n);
}

int SimpleSuccinctBitVectorIndex::Select0(int n) const {
  return popcnt_ ? SelectPopcnt(*this, n, true) : SelectGeneric(*this, n, true);
}

int SimpleSuccinctBitVectorIndex::Select1(int n) const {
  return popcnt_ ? SelectPopcnt(*this, n, false) : SelectGeneric(*this, n, false);
}

int SimpleSuccinctBitVectorIndex::OnesFrom(int pos) const {
  if (pos < 0) return 0;
  int run = 0;
  while (pos < bits()) {
    const int shift = pos % 32;
    const uint32_t zeros = ~Word(pos / 32) >> shift;
    if (zeros != 0) return run + __builtin_ctz(zeros);
    run += 32 - shift;
    pos += 32 - shift;
  }
  return run;
}

bool SimpleSuccinctBitVectorIndex::Get(int pos) const {
  if (pos < 0 || pos >= bits()) return false;
  return (data_[pos / 8] >> (pos % 8)) & 1;
}

}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro

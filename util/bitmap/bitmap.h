// BasicBitmap<W>: a bit set of a given size stored in unsigned words of type
// W, with word-wise searches for the next or previous set or clear bit.
// Bit i is bit i % (bits of W) of word i / (bits of W).
//
//   util::bitmap::internal::BasicBitmap<uint32_t> map(40, false);
//   map.SetRange(3, 6, true);
//   size_t i = 0;
//   map.FindNextSetBitBeforeLimit(&i, map.size());   // true, i == 3
//   map.ToString();   // "0001110000..." (40 characters, bit 0 first)
//
// Searches take a limit that must not exceed size(); a larger one is a
// programming error and stops the process.
#ifndef TOLVA_UTIL_BITMAP_BITMAP_H_
#define TOLVA_UTIL_BITMAP_BITMAP_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "absl/log/check.h"

namespace util {
namespace bitmap {
namespace internal {

template <typename W>
class BasicBitmap {
  static_assert(std::is_unsigned<W>::value && sizeof(W) >= sizeof(unsigned),
                "words must be unsigned and no narrower than unsigned int");

 public:
  static constexpr size_t kWordBits = std::numeric_limits<W>::digits;

  // `bits` bits, each set to `fill`; at least one word is allocated.
  explicit BasicBitmap(size_t bits = 0, bool fill = false)
      : map_(new W[WordCount(bits)]), size_(bits), alloc_(true) {
    std::fill_n(map_, WordCount(bits), fill ? ~W{0} : W{0});
  }

  // A view of `bits` bits over the caller's words, which must outlive it and
  // hold at least ceil(bits / kWordBits) words. Resize is not allowed.
  BasicBitmap(W* words, size_t bits) : map_(words), size_(bits), alloc_(false) {}

  BasicBitmap(const BasicBitmap& other)
      : map_(new W[WordCount(other.size_)]), size_(other.size_), alloc_(true) {
    std::copy_n(other.map_, WordCount(size_), map_);
  }
  BasicBitmap& operator=(const BasicBitmap& other) {
    if (this != &other) {
      BasicBitmap copy(other);
      Swap(copy);
    }
    return *this;
  }
  BasicBitmap(BasicBitmap&& other) noexcept
      : map_(other.map_), size_(other.size_), alloc_(other.alloc_) {
    other.map_ = nullptr;
    other.size_ = 0;
    other.alloc_ = false;
  }
  BasicBitmap& operator=(BasicBitmap&& other) noexcept {
    if (this != &other) {
      BasicBitmap moved(std::move(other));
      Swap(moved);
    }
    return *this;
  }
  ~BasicBitmap() {
    if (alloc_) delete[] map_;
  }

  void Swap(BasicBitmap& other) noexcept {
    std::swap(map_, other.map_);
    std::swap(size_, other.size_);
    std::swap(alloc_, other.alloc_);
  }

  size_t size() const { return size_; }
  size_t bits() const { return size_; }
  // Number of words that hold the bits.
  size_t array_size() const { return WordCount(size_); }
  const W* GetMap() const { return map_; }
  W* GetMutableMap() { return map_; }

  bool Get(size_t index) const {
    DCHECK_LT(index, size_);
    return (map_[index / kWordBits] >> (index % kWordBits)) & W{1};
  }
  void Set(size_t index, bool value) {
    DCHECK_LT(index, size_);
    const W mask = W{1} << (index % kWordBits);
    if (value) {
      map_[index / kWordBits] |= mask;
    } else {
      map_[index / kWordBits] &= ~mask;
    }
  }

  // Sets the bits in [begin, end) to `value`.
  void SetRange(size_t begin, size_t end, bool value) {
    DCHECK_LE(end, size_);
    if (begin >= end) return;
    size_t first = begin / kWordBits;
    const size_t last = (end - 1) / kWordBits;
    const W head = ~W{0} << (begin % kWordBits);
    const W tail = ~W{0} >> (kWordBits - 1 - (end - 1) % kWordBits);
    if (first == last) {
      Apply(first, head & tail, value);
      return;
    }
    Apply(first++, head, value);
    std::fill(map_ + first, map_ + last, value ? ~W{0} : W{0});
    Apply(last, tail, value);
  }

  // Changes the size to `bits`, keeping the existing bits; bits added at the
  // end take `fill`. Storage is reallocated when the word count changes.
  void Resize(size_t bits, bool fill) {
    CHECK(alloc_) << "Resize of a bitmap over caller-owned words";
    const size_t old_words = WordCount(size_);
    const size_t new_words = WordCount(bits);
    if (new_words != old_words) {
      W* words = new W[new_words];
      std::copy_n(map_, std::min(old_words, new_words), words);
      // Whole new words take the fill directly; the old last word's unused
      // bits may hold anything and are set by SetRange below.
      if (new_words > old_words) {
        std::fill(words + old_words, words + new_words, fill ? ~W{0} : W{0});
      }
      delete[] map_;
      map_ = words;
    }
    const size_t old_size = size_;
    size_ = bits;
    if (bits > old_size) SetRange(old_size, std::min(bits, old_words * kWordBits), fill);
  }

  // Keeps only the bits that are also set in `other`; bits beyond other's
  // size are cleared. The size does not change.
  void Intersection(const BasicBitmap& other) {
    const size_t words = array_size();
    const size_t other_words = other.array_size();
    const size_t shared = std::min(words, other_words);
    for (size_t i = 0; i < shared; ++i) map_[i] &= other.map_[i];
    if (other_words <= words && other.size_ % kWordBits != 0) {
      map_[other_words - 1] &= ~W{0} >> (kWordBits - other.size_ % kWordBits);
    }
    if (other.size_ == 0) map_[0] = 0;
    std::fill(map_ + shared, map_ + words, W{0});
  }

  // Finds the first set bit in [*index, limit); on success stores its
  // position in *index and returns true.
  bool FindNextSetBitBeforeLimit(size_t* index, size_t limit) const {
    CHECK_LE(limit, size_);
    return FindNextBitInVector(false, map_, index, limit);
  }
  // Finds the first clear bit in [*index, limit).
  bool FindNextUnsetBitBeforeLimit(size_t* index, size_t limit) const {
    CHECK_LE(limit, size_);
    return FindNextBitInVector(true, map_, index, limit);
  }

  // Finds the first bit at or after *index and below `limit` that is set
  // (clear when `complement`) in `words`; stores it in *index on success.
  static bool FindNextBitInVector(bool complement, const W* words, size_t* index,
                                  size_t limit) {
    size_t bit = *index;
    if (bit >= limit) return false;
    const W flip = complement ? ~W{0} : W{0};
    size_t word = bit / kWordBits;
    const size_t last = (limit - 1) / kWordBits;
    W value = (words[word] ^ flip) & (~W{0} << (bit % kWordBits));
    while (value == 0) {
      if (++word > last) return false;
      value = words[word] ^ flip;
    }
    bit = word * kWordBits + CountTrailingZeros(value);
    if (bit >= limit) return false;
    *index = bit;
    return true;
  }

  // Finds the last bit at or below *index and not below `limit` that is set
  // (clear when `complement`) in `words`; stores it in *index on success.
  static bool FindPreviousBitInVector(bool complement, const W* words, size_t* index,
                                      size_t limit) {
    size_t bit = *index;
    if (bit < limit) return false;
    const W flip = complement ? ~W{0} : W{0};
    size_t word = bit / kWordBits;
    const size_t first = limit / kWordBits;
    W value = (words[word] ^ flip) & (~W{0} >> (kWordBits - 1 - bit % kWordBits));
    while (value == 0) {
      if (word-- == first) return false;
      value = words[word] ^ flip;
    }
    bit = word * kWordBits + (kWordBits - 1 - CountLeadingZeros(value));
    if (bit < limit) return false;
    *index = bit;
    return true;
  }

  // One character per bit, bit 0 first: "1" set, "0" clear.
  std::string ToString() const {
    std::string out(size_, '0');
    for (size_t i = 0; FindNextSetBitBeforeLimit(&i, size_); ++i) out[i] = '1';
    return out;
  }

 private:
  static size_t WordCount(size_t bits) {
    return std::max<size_t>(1, bits / kWordBits + (bits % kWordBits != 0));
  }
  static int CountTrailingZeros(W value) {
    if constexpr (sizeof(W) <= sizeof(unsigned)) {
      return __builtin_ctz(value);
    } else {
      return __builtin_ctzll(value);
    }
  }
  static int CountLeadingZeros(W value) {
    if constexpr (sizeof(W) <= sizeof(unsigned)) {
      return __builtin_clz(value) - (std::numeric_limits<unsigned>::digits - kWordBits);
    } else {
      return __builtin_clzll(value) - (std::numeric_limits<unsigned long long>::digits - kWordBits);
    }
  }
  void Apply(size_t word, W mask, bool value) {
    if (value) {
      map_[word] |= mask;
    } else {
      map_[word] &= ~mask;
    }
  }

  W* map_;
  size_t size_;
  bool alloc_;
};

extern template class BasicBitmap<uint32_t>;
extern template class BasicBitmap<uint64_t>;

}  // namespace internal
}  // namespace bitmap
}  // namespace util

#endif  // TOLVA_UTIL_BITMAP_BITMAP_H_

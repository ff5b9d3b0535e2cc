// ShrunkArray: a sequence of unsigned integers of up to 64 bits packed into
// 64-bit words so that any element reads back in constant time, and runs of
// consecutive elements faster still. Frequent values go through lexicons and
// each element may carry a 2-bit profile choosing its code width.
//
//   std::vector<uint64_t> words;
//   uint64_t header[2];
//   ShrunkArray::Write(values.data(), values.size(), /*complexity=*/3, header, &words);
//   std::unique_ptr<ShrunkArray::Reader> reader = ShrunkArray::Reader::New();
//   reader->Bind(words.data(), header);
//   if (!reader->InBounds(values.size(), words.size())) { /* refuse */ }
//   uint64_t v = reader->Get(7);         // keeps a cursor: ascending runs are cheap
//   uint64_t w = reader->SharedGet(7);   // no side effects: any number of threads
//
// Readers hold neither the element count nor the buffer size and check
// nothing per element; words that come from outside are checked once with
// InBounds before any element is read.
//
// This header stays C++17 and free of logging macros: it is included next to
// OpenFst's headers, which define their own.
#ifndef TOLVA_UTIL_CODING_SHRUNK_ARRAY_H_
#define TOLVA_UTIL_CODING_SHRUNK_ARRAY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "absl/numeric/bits.h"
#include "absl/types/span.h"

namespace shrunk_array_internal {

// How a reader loads word i of its buffer.
struct AlignedWords {
  using Ptr = const uint64_t*;
  static uint64_t At(Ptr p, size_t i) { return p[i]; }
  static Ptr Advance(Ptr p, size_t words) { return p + words; }
};

struct UnalignedLittleEndianWords {
  using Ptr = const unsigned char*;
  static uint64_t At(Ptr p, size_t i) {
    uint64_t v;
    std::memcpy(&v, p + 8 * i, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
  }
  static Ptr Advance(Ptr p, size_t words) { return p + 8 * words; }
};

// The fields and look-ups that both reader classes share.
template <typename Words>
class ReaderBase {
 public:
  // The value of element i; moves the cursor, so calls must not overlap.
  uint64_t Get(size_t i) {
    if (!profiled_) return SharedGet(i);
    int64_t position;
    if (static_cast<int64_t>(i) == next_index_) {
      if ((i & 31) != 0) {
        cursor_bits_ >>= 2;
      } else {
        cursor_word_ = Words::Advance(cursor_word_, (i & 127) == 64 ? 2 : 1);
        cursor_bits_ = Words::At(cursor_word_, 0);
      }
      position = next_code_position_;
    } else {
      typename Words::Ptr word;
      position = CodePosition(i, &word);
      cursor_word_ = word;
      cursor_bits_ = Words::At(word, 0) >> (2 * (i & 31));
    }
    const int profile = static_cast<int>(cursor_bits_ & 3);
    next_code_position_ = position + width_main_[profile];
    next_index_ = static_cast<int64_t>(i) + 1;
    return Value(profile, Field(position, width_main_[profile]));
  }

  // The value of element i; only reads.
  uint64_t SharedGet(size_t i) const {
    if (!profiled_) {
      const int width = width_main_[3];
      return Value(3, Field(top_[3] + static_cast<int64_t>(i) * width, width));
    }
    typename Words::Ptr word;
    const int64_t position = CodePosition(i, &word);
    const int profile = static_cast<int>((Words::At(word, 0) >> (2 * (i & 31))) & 3);
    return Value(profile, Field(position, width_main_[profile]));
  }

  // Whether elements 0 to n - 1 read only from the first `words` words of the
  // buffer: the header's widths are in range, the lexicons lie above bit 0,
  // the profile blocks, their anchors and the codes agree with each other and
  // end inside the words, and every last-lexicon code names an entry inside
  // them. Reads the profile words, and the codes when a last lexicon could
  // otherwise be indexed out of range.
  bool InBounds(size_t n, size_t words) const;

 protected:
  ReaderBase() = default;
  void BindFields(typename Words::Ptr data, uint64_t header0, uint64_t header1);
  void BindFields1(typename Words::Ptr data, uint64_t header0);

 private:
  // The stream bit position of element i's code, and (profiled layout) the
  // profile word that holds its profile.
  int64_t CodePosition(size_t i, typename Words::Ptr* profile_word) const {
    const size_t block = static_cast<size_t>(top_[0] >> 6) + 5 * (i >> 7);
    const size_t r = i & 127;
    const size_t k = i & 31;
    const uint64_t anchor_word = Words::At(data_, block + 2);
    int64_t anchor = static_cast<int64_t>(anchor_word >> 13);
    if (r >= 64) anchor += static_cast<int64_t>(anchor_word & 0x1FFF);
    static constexpr size_t kWordOfGroup[4] = {0, 1, 3, 4};
    *profile_word = Words::Advance(data_, block + kWordOfGroup[r >> 5]);
    const uint64_t bits = Words::At(*profile_word, 0);
    // Fields of positions k..31 below the anchor, or of 0..k-1 above it; the
    // fields masked out read as profile 0 and are taken off that count.
    const bool below = (r & 63) < 32;
    const uint64_t m = below ? (k == 0 ? bits : bits & (~uint64_t{0} << (2 * k)))
                             : (k == 0 ? 0 : bits & (~uint64_t{0} >> (64 - 2 * k)));
    const int masked = below ? static_cast<int>(k) : static_cast<int>(32 - k);
    constexpr uint64_t kEven = 0x5555555555555555ULL;
    const uint64_t high = m >> 1;
    const int64_t sum =
        static_cast<int64_t>(absl::popcount(kEven & ~m & ~high) - masked) * width_main_[0] +
        static_cast<int64_t>(absl::popcount(kEven & m & ~high)) * width_main_[1] +
        static_cast<int64_t>(absl::popcount(kEven & ~m & high)) * width_main_[2] +
        static_cast<int64_t>(absl::popcount(kEven & m & high)) * width_main_[3];
    return below ? anchor - sum : anchor + sum;
  }

  // The field of `width` bits (0 to 64) at stream bit `position`.
  uint64_t Field(int64_t position, int width) const {
    if (width == 0) return 0;
    const uint64_t q = static_cast<uint64_t>(position);
    const unsigned shift = static_cast<unsigned>(q & 63);
    const uint64_t low = Words::At(data_, q >> 6) >> shift;
    const uint64_t high = Words::At(data_, (q + width - 1) >> 6) << ((64 - shift) & 63);
    const uint64_t value = shift == 0 ? low : (low | high);
    return width == 64 ? value : value & ((uint64_t{1} << width) - 1);
  }

  uint64_t Value(int profile, uint64_t code) const {
    const int entry_width = width_lex_[profile];
    if (entry_width == 0) return code;
    if (profile < 3) {
      return Field(top_[profile] - static_cast<int64_t>(entry_width) * static_cast<int64_t>(code + 1),
                   entry_width);
    }
    const int s = static_cast<int>(code & 3);
    return Field(top_[3] - static_cast<int64_t>(code >> 2) * cumulative_sublex_[3] -
                     cumulative_sublex_[s],
                 width_lex_[3 + s]);
  }

  typename Words::Ptr data_ = nullptr;
  int32_t width_main_[4] = {0, 0, 0, 0};
  // v_0, v_1, v_2 and e_0, then e_1 to e_3: e_0 to e_3 are one array.
  int32_t width_lex_[7] = {0, 0, 0, 0, 0, 0, 0};
  bool profiled_ = false;
  int64_t top_[4] = {0, 0, 0, 0};
  int64_t cumulative_sublex_[4] = {0, 0, 0, 0};
  typename Words::Ptr cursor_word_ = nullptr;
  uint64_t cursor_bits_ = 0;
  int64_t next_code_position_ = 0;
  int64_t next_index_ = -1;
};

}  // namespace shrunk_array_internal

class ShrunkArray {
 public:
  // Bit positions and the base stay below 2^51.
  static constexpr int64_t kOffsetMax = (int64_t{1} << 51) - 1;
  static constexpr int kProfileBits = 2;

  // Appends the array of `values[0..n)` to *out (what *out holds stays in
  // front; positions count from its first word) and fills header[0..1].
  // `complexity` 1 to 3 is the effort: 1 a fixed width, 2 also one table of
  // all values and four direct profiles, 3 also lexicons of the most
  // frequent values. Inputs beyond the format's limits are fatal.
  static void Write(const uint64_t* values, size_t n, int complexity, uint64_t* header,
                    std::vector<uint64_t>* out);
  static void Write(const uint32_t* values, size_t n, int complexity, uint64_t* header,
                    std::vector<uint64_t>* out);
  static void Write(const uint16_t* values, size_t n, int complexity, uint64_t* header,
                    std::vector<uint64_t>* out);
  static void Write(const uint8_t* values, size_t n, int complexity, uint64_t* header,
                    std::vector<uint64_t>* out);

  // A private copy of `words`, for a reader that needs a buffer of its own.
  static std::unique_ptr<uint64_t[]> Copy(absl::Span<const uint64_t> words);

  class Reader;
  class UnalignedLittleEndianReader;
};

// Reads words of this machine's order at an 8-byte-aligned address.
class ShrunkArray::Reader : public shrunk_array_internal::ReaderBase<shrunk_array_internal::AlignedWords> {
 public:
  virtual ~Reader();
  static std::unique_ptr<Reader> New();

  // Binds to an array's words and its two header words (not read until
  // look-ups; both must outlive the binding). Bind1 takes header word 0 of a
  // fixed-layout array without last lexicon alone.
  void Bind(const uint64_t* data, const uint64_t* header);
  void Bind1(const uint64_t* data, const uint64_t* header);

 protected:
  Reader() = default;
};

// Reads little-endian words at any address.
class ShrunkArray::UnalignedLittleEndianReader
    : public shrunk_array_internal::ReaderBase<shrunk_array_internal::UnalignedLittleEndianWords> {
 public:
  virtual ~UnalignedLittleEndianReader();
  static std::unique_ptr<UnalignedLittleEndianReader> New();

  void Bind(const void* data, const void* header);
  void Bind1(const void* data, const void* header);

 protected:
  UnalignedLittleEndianReader() = default;
};

#endif  // TOLVA_UTIL_CODING_SHRUNK_ARRAY_H_

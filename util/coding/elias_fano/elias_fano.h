// Elias-Fano coding of non-decreasing sequences of unsigned 64-bit integers
// in one self-describing byte span: a header of varint options, the
// high-bit array, the low-bit array, optional select indexes over the set
// and clear bits of the high array, and a table for sparse index blocks.
//
//   elias_fano::Encoder2 enc(elias_fano::Options::ONES, elias_fano::Options::VERSION3);
//   for (uint64_t v : {3, 5, 9}) enc.Append(absl::MakeConstSpan(&v, 1));
//   absl::Span<const char> bytes = enc.Finalize();   // 03 00 03 09 01 CA 07 + 7 zeros
//   absl::StatusOr<elias_fano::Decoder> dec = elias_fano::Decoder::Make(bytes);
//   dec->LowerBound(6);                               // 2
//   dec->Get(1);                                      // 5
//
// Every encoding written is version 3; decoders read versions 1 to 3.
// Decoder::Make refuses a span that is shorter than its header implies or
// whose high-bit array and indexes do not agree with that header, so that a
// decoder it returns never reads outside its span, whatever the bytes.
//
// This header stays C++17 and free of logging macros: compact transducer
// code includes it beside OpenFst's headers.
#ifndef TOLVA_UTIL_CODING_ELIAS_FANO_ELIAS_FANO_H_
#define TOLVA_UTIL_CODING_ELIAS_FANO_ELIAS_FANO_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "absl/base/internal/endian.h"
#include "absl/numeric/bits.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "util/coding/encoder.h"

namespace elias_fano {

// A bit position in the high-bit array, and an element index.
using BitPos = uint64_t;
using Index = uint32_t;

inline constexpr int kMaxWidth = 56;

class Options {
 public:
  // The indexes bits: 1 for the index over set bits, 2 for clear bits.
  enum Index { NONE = 0, ONES = 1, ZEROS = 2, ALL = 3 };
  enum Version { VERSION1 = 1, VERSION2 = 2, VERSION3 = 3 };

  // Version 3 with the default width; both indexes when the high-bit array
  // holds more than 64 bits. Fatal when the invariants fail (only possible
  // for size 0 and a maximum above 2^32 - 1).
  Options(uint32_t size, uint64_t max_value);

  uint8_t version() const { return version_; }
  uint32_t size() const { return size_; }
  uint64_t max_value() const { return max_value_; }
  uint8_t width() const { return width_; }
  uint8_t indexes() const { return indexes_; }
  uint32_t ones() const { return ones_; }
  uint32_t zeros() const { return zeros_; }

  // Chainable setters. version accepts only 3 (fatal otherwise); indexes
  // takes effect only on a high-bit array of more than 64 bits.
  Options& version(uint8_t version);
  Options& indexes(size_t indexes);
  Options& override_width(uint8_t width);

  // Sparse-table words an encoder reserves.
  uint32_t max_sparse_size() const;

  static absl::Status CheckInvariants(uint8_t width, uint64_t max_value);
  // Header length in bytes.
  static size_t EncodingLength(const Options& opts);
  // Writes the header at the start of `span` (fatal when it does not fit);
  // returns the written prefix.
  static absl::Span<char> Encode(const Options& opts, absl::Span<char> span);
  static absl::StatusOr<Options> Decode(absl::Span<const char> span);

  std::string DebugString() const;

 private:
  friend class Decoder;
  Options() = default;

  uint64_t max_value_ = 0;
  uint32_t size_ = 0;
  uint8_t version_ = VERSION3;
  uint8_t width_ = 0;
  uint8_t indexes_ = 0;
  uint32_t ones_ = 0;
  uint32_t zeros_ = 0;
};

namespace internal {

// Where the parts of an encoding lie, as byte offsets from its start.
struct Layout {
  size_t header = 0;
  size_t high = 0;        // offset of the high-bit array
  size_t high_bytes = 0;
  size_t low = 0;
  size_t low_bytes = 0;
  size_t ones_index = 0;  // offsets of the index entries
  size_t ones_entries = 0;
  size_t zeros_index = 0;
  size_t zeros_entries = 0;
  size_t sparse = 0;      // offset of the sparse table
  // The encoded size with `sparse_words` words in the sparse table.
  size_t EncodedSize(size_t sparse_words) const;
  // Bytes up to the end of the index entries, or of the low-bit array's
  // seven-byte tail, whichever is later: what must be present before the
  // sparse table can be located.
  size_t FixedBytes() const;
};

Layout LayoutOf(const Options& opts);

inline constexpr size_t kDenseEntryBytes = 20;


static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "encodings are little-endian and read with plain loads");

}  // namespace internal

// Position 0..63 of the n-th set bit of `word` (0-based, least significant
// first); n must be below the word's population count.
uint32_t Nthbit(uint64_t word, uint64_t n);

// Writes an encoding into a span the caller owns.
class Encoder {
 public:
  // `span` must hold MaxEncodingBytes(opts) bytes (fatal otherwise); it is
  // zeroed and the header written.
  Encoder(const Options& opts, absl::Span<char> span);

  static size_t MaxEncodingBytes(const Options& opts);
  static size_t MinEncodingBytes(const Options& opts);

  // The next value: non-decreasing, at most the maximum (not checked).
  void Append(uint64_t value) {
    const uint64_t i = size_;
    const BitPos bit = (value >> opts_.width()) + i;
    high_[bit >> 3] |= static_cast<char>(1u << (bit & 7));
    if (opts_.width() > 0) WriteLow(i, value & low_mask_);
    size_ = static_cast<uint32_t>(i + 1);
    last_value_ = value;
  }

  // Sets the terminator and builds the indexes; the bytes used.
  absl::StatusOr<size_t> Finalize();

  void Encode56(elias_fano::Index i, uint64_t value) { WriteLow(i, value); }
  bool GetBit(BitPos pos) const { return (high_[pos >> 3] >> (pos & 7)) & 1; }
  void SetBit(BitPos pos) { high_[pos >> 3] |= static_cast<char>(1u << (pos & 7)); }
  void UnsetBit(BitPos pos) { high_[pos >> 3] &= static_cast<char>(~(1u << (pos & 7))); }

 private:
  void WriteLow(uint64_t i, uint64_t value) {
    const uint64_t bit = i * opts_.width();
    char* p = low_ + (bit >> 3);
    uint64_t word = absl::little_endian::Load64(p);
    word &= ~(low_mask_ << (bit & 7));
    word |= value << (bit & 7);
    std::memcpy(p, &word, sizeof(word));
  }

  Options opts_;
  uint64_t low_mask_;
  uint64_t last_value_ = 0;
  size_t actual_bytes_ = 0;
  char* ones_index_;
  char* zeros_index_;
  uint32_t size_ = 0;
  char* high_;
  char* low_;
  char* sparse_;
  char* start_;
  internal::Layout layout_;
};

// Takes values one call at a time without knowing their count or maximum in
// advance, and owns the finished encoding.
class Encoder2 {
 public:
  // Fatal unless version is VERSION3 and index one of NONE..ALL.
  Encoder2(Options::Index index, Options::Version version);

  // False when a value is below the one before it.
  bool Append(absl::Span<const uint64_t> values);
  // The encoding, owned by this encoder until the next Finalize.
  absl::Span<const char> Finalize();
  void Reset();

  static size_t MaxEncodingBytes(uint32_t size, uint64_t max_value, Options::Index index,
                                 Options::Version version);
  std::string DebugString() const;

 private:
  Options FinalOptions() const;

  ::Encoder deltas_;
  Options::Version version_;
  Options::Index index_;
  uint32_t count_ = 0;
  uint64_t last_value_ = 0;
  std::string output_;
};

// Random access over an encoding that the caller keeps alive.
class Decoder {
 public:
  static absl::StatusOr<Decoder> Make(absl::Span<const char> span);

  const Options& options() const { return opts_; }
  uint32_t size() const { return opts_.size(); }

  // The position of the rank-th bit of value `bit` (1 or 0) and, when
  // `with_next`, of the next bit of that value (0 otherwise). `start` is
  // where a search without an index begins, the rank counted from there.
  std::pair<BitPos, BitPos> Select(uint32_t bit, uint32_t rank, bool with_next,
                                   BitPos start = 0) const;

  // Value i, i below size().
  uint64_t Get(elias_fano::Index i) const {
    const BitPos p = Select(1, i, false).first;
    if (opts_.width() == 0) return p - i;
    return ((p - i) << opts_.width()) | Low(i);
  }

  // The first index whose value is at least x; size() when none is.
  uint32_t LowerBound(uint64_t x) const;

  // (first index with high part >= h, first with high part > h); h >= 1.
  std::pair<uint32_t, uint32_t> HighUpperBoundRange(uint32_t h) const;

  absl::Span<const char> RawBytes() const { return raw_; }

 private:
  friend class ForwardDecoder;
  Decoder() = default;

  // Without low bits there is nothing to load (and no tail to load from).
  uint64_t Low(uint64_t i) const {
    if (low_mask_ == 0) return 0;
    const uint64_t bit = i * opts_.width();
    return (absl::little_endian::Load64(low_ + (bit >> 3)) >> (bit & 7)) & low_mask_;
  }
  uint64_t HighWord(uint64_t byte, uint32_t bit) const {
    const uint64_t w = absl::little_endian::Load64(high_ + byte);
    return bit ? w : ~w;
  }

  Options opts_;
  uint64_t low_mask_ = 0;
  const char* ones_index_ = nullptr;
  const char* zeros_index_ = nullptr;
  const char* high_ = nullptr;
  const char* low_ = nullptr;
  const char* sparse_ = nullptr;
  absl::Span<const char> raw_;
};

// Sequential decoding; left on the first element after Make.
class ForwardDecoder {
 public:
  static absl::StatusOr<ForwardDecoder> Make(absl::Span<const char> span);
  absl::Span<const char> RawBytes() const { return decoder_.RawBytes(); }
  // The bit position of the current element's set bit.
  BitPos position() const { return position_; }

 private:
  ForwardDecoder() = default;

  Decoder decoder_;
  uint64_t word_ = 0;
  BitPos position_ = 0;
};

struct Info {
  Options options{0, 0};
  size_t max_bytes = 0;
  size_t bytes = 0;
  size_t meta = 0;
  size_t high = 0;
  size_t low = 0;
  size_t dense = 0;
  size_t sparse = 0;
  std::string DebugString() const;
};

absl::StatusOr<Info> GetInfo(absl::Span<const char> span);
// GetInfo's bytes, or 0 when it fails.
size_t EncodedSize(absl::Span<const char> span);

}  // namespace elias_fano

#endif  // TOLVA_UTIL_CODING_ELIAS_FANO_ELIAS_FANO_H_

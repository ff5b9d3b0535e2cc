/*
 * Stores a nondecreasing sequence in Elias-Fano form: the low bits of each value in a packed
 * array, the high parts as a bit array in which value i sets bit (high part + i), closed by a
 * terminator bit. Options fixes the parameters and LayoutOf() turns them into offsets that encoder
 * and decoder share. Encoder2 buffers values until size and maximum are known, then drives
 * Encoder, whose Finalize() adds the select indexes. Decoder::Make() rebuilds those indexes to
 * check them, and Select() and LowerBound() use them to avoid long scans.
 */
#include "util/coding/elias_fano/elias_fano.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/numeric/bits.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_format.h"
#include "absl/types/span.h"
#include "util/coding/varint.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace elias_fano {
namespace {

using internal::kDenseEntryBytes;
using internal::Layout;

constexpr uint32_t kBlock = 256;
// The largest distance that the 16-bit offsets of a dense entry can express; a block that spans
// more goes to the sparse table.
constexpr uint64_t kSparseSpan = 65535;
constexpr uint32_t kSparseMarker = 0xFFFF;

uint8_t DefaultWidth(uint32_t size, uint64_t max_value) {
  if (size == 0 || max_value < size) return 0;
  // This is the floor of log2(max_value / size). For 10 values up to 1000 the quotient is 100 and
  // the width 6, which leaves 1000 >> 6 = 15 zeros in the high-bit array.
  int e = absl::bit_width(max_value / size) - 1;
  // The high part must fit in 32 bits. With 3e9 values up to 5e9 the quotient is 1 and e is 0, but
  // 5e9 needs 33 bits; one more low bit brings it to 2.5e9.
  if ((max_value >> e) > std::numeric_limits<uint32_t>::max()) ++e;
  return static_cast<uint8_t>(std::min(e, kMaxWidth));
}

size_t RoundUp4(size_t n) { return (n + 3) & ~size_t{3}; }

// The next 32-bit varint of the header: at most five bytes, the fifth at
// most 15, never read at or beyond `limit`.
const char* ParseVarint32(const char* p, const char* limit, uint32_t* out) {
  uint64_t v = 0;
  const char* next = Varint::Parse64WithLimit(p, limit, &v);
  if (next == nullptr || next - p > Varint::kMax32 || v > std::numeric_limits<uint32_t>::max()) {
    return nullptr;
  }
  *out = static_cast<uint32_t>(v);
  return next;
}

// Position of the n-th set bit within a byte, four bits per rank.
constexpr std::array<uint32_t, 256> MakeNthbitTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t v = 0; v < 256; ++v) {
    uint32_t entry = 0;
    uint32_t k = 0;
    for (uint32_t bit = 0; bit < 8; ++bit) {
      // Ranks fill the nibbles from the bottom. For v = 1010 in binary, bits 1 and 3 are set and
      // the entry is 0x88888831, where 8 marks a rank that does not exist.
      if (v & (1u << bit)) entry |= bit << (4 * k++);
    }
    for (; k < 8; ++k) entry |= 8u << (4 * k);
    table[v] = entry;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kNthbitTable = MakeNthbitTable();

// The entries of the present indexes over the high-bit array `high` (with
// its terminator at bit N + Z) and the sparse-table words they hand out, as
// the given version stores them.
class IndexBuilder {
 public:
  IndexBuilder(const Options& opts, const char* high) : opts_(opts), high_(high) {}

  absl::Status Build(std::string* dense, std::vector<uint32_t>* sparse) {
    dense_ = dense;
    sparse_ = sparse;
    // Ones come before zeros to match the layout, where the zeros index directly follows the ones
    // index. Both walks append to the same sparse table, so sparse blocks of zeros start after
    // those of ones.
    if (opts_.indexes() & Options::ONES) RETURN_IF_ERROR(Walk(1));
    if ((opts_.indexes() & Options::ZEROS) && opts_.zeros() > 0) RETURN_IF_ERROR(Walk(0));
    return absl::OkStatus();
  }

 private:
  // Every bit of value `bit` before the terminator, in blocks of 256.
  absl::Status Walk(uint32_t bit) {
    const uint64_t end = uint64_t{opts_.ones()} + opts_.zeros();
    uint64_t count = 0;
    uint64_t first = 0;
    for (uint64_t q = 0; 8 * q < end; q += 8) {
      // The load may run up to seven bytes past the high-bit array, which the slack counted in
      // EncodedSize() covers.
      uint64_t word = absl::little_endian::Load64(high_ + q);
      if (!bit) word = ~word;
      // Drops the terminator and whatever follows it. In the walk over zeros the inversion has
      // turned any clear bits there into ones, which would otherwise be counted.
      if (end - 8 * q < 64) word &= (uint64_t{1} << (end - 8 * q)) - 1;
      while (word != 0) {
        const uint64_t pos = 8 * q + absl::countr_zero(word);
        word &= word - 1;
        if (count % kBlock == 0) first = pos;
        deltas_[count % kBlock] = pos - first;
        // The count is already incremented here, so the block just completed is number count / 256
        // - 1.
        if (++count % kBlock == 0) RETURN_IF_ERROR(WriteBlock(first, count / kBlock - 1));
      }
    }
    if (count % kBlock != 0) {
      // A partial last block is padded with the terminator's distance. It therefore counts as
      // sparse if the rest of the array is too long for 16-bit offsets, even when its own bits lie
      // close together.
      for (uint64_t r = count % kBlock; r < kBlock; ++r) deltas_[r] = end - first;
      RETURN_IF_ERROR(WriteBlock(first, count / kBlock));
    }
    return absl::OkStatus();
  }

  struct Base {
    uint64_t v;
    uint64_t value() const { return v; }
  };

  absl::Status WriteBlock(uint64_t p, uint64_t k) {
    const std::array<uint64_t, kBlock>& deltas = deltas_;
    // Every earlier block holds 256 bits of this kind, so p is at least 256 * k and the difference
    // is the number of opposite bits before p. That fits in 32 bits even where the position does
    // not. For k 1 and p 1000 the base is 744.
    const Base base{p - kBlock * k};
    char entry[kDenseEntryBytes] = {};
    if (deltas[kBlock - 1] > kSparseSpan) {
      const uint32_t at = static_cast<uint32_t>(sparse_->size());
      std::memcpy(entry, &at, 4);
      // A dense entry has the offset of its own first bit in these two bytes, which is 0, so any
      // nonzero value here tells readers that the entry is sparse. The first four bytes then hold
      // an index into the sparse table rather than a base.
      const uint16_t marker = kSparseMarker;
      std::memcpy(entry + 4, &marker, 2);
      for (uint64_t i = 0; i < kBlock; ++i) {
        const uint64_t rank = i;
        RET_CHECK_LE(base.value() + deltas[i] - rank, std::numeric_limits<uint32_t>::max())
            << opts_.DebugString();
        // Older versions keep the position itself.
        const uint64_t word = opts_.version() >= Options::VERSION3
                                  ? base.value() + deltas[i] - rank
                                  : p + deltas[i];
        RET_CHECK_LE(word, std::numeric_limits<uint32_t>::max()) << opts_.DebugString();
        sparse_->push_back(static_cast<uint32_t>(word));
      }
    } else {
      RET_CHECK_LE(base.value(), std::numeric_limits<uint32_t>::max()) << opts_.DebugString();
      const uint32_t b = static_cast<uint32_t>(base.value());
      std::memcpy(entry, &b, 4);
      // One offset for every 32nd bit of the block leaves a reader at most 31 bits of this kind to
      // count past.
      for (int j = 0; j < 8; ++j) {
        const uint16_t offset = static_cast<uint16_t>(deltas[32 * j]);
        std::memcpy(entry + 4 + 2 * j, &offset, 2);
      }
    }
    dense_->append(entry, sizeof(entry));
    return absl::OkStatus();
  }

  const Options& opts_;
  const char* high_;
  std::array<uint64_t, kBlock> deltas_{};
  std::string* dense_ = nullptr;
  std::vector<uint32_t>* sparse_ = nullptr;
};

// Words of the sparse table that the present indexes use: the last sparse
// entry's base plus 256. Requires the entries to lie inside `span`.
size_t FindSparseWords(const Layout& layout, const char* start) {
  size_t words = 0;
  auto scan = [&](size_t offset, size_t entries) {
    // Sparse blocks get their places in entry order, so the last marked entry has the highest
    // start and the search can stop there.
    for (size_t e = entries; e-- > 0;) {
      const char* entry = start + offset + e * kDenseEntryBytes;
      if (absl::little_endian::Load16(entry + 4) != 0) {
        words = std::max(words, size_t{absl::little_endian::Load32(entry)} + kBlock);
        return;
      }
    }
  };
  scan(layout.ones_index, layout.ones_entries);
  scan(layout.zeros_index, layout.zeros_entries);
  return words;
}

}  // namespace

namespace internal {

size_t Layout::EncodedSize(size_t sparse_words) const {
  // The seven extra bytes let an eight-byte load begin at the last byte of the high or low bits.
  // Indexes and sparse words placed after the low bits may already provide them, hence the maximum
  // rather than a sum.
  return std::max(sparse + 4 * sparse_words, low + low_bytes + 7);
}

size_t Layout::FixedBytes() const { return std::max(sparse, low + low_bytes + 7); }

Layout LayoutOf(const Options& opts) {
  Layout l;
  // The extra bit is the terminator. For 10 values up to 1000 the width is 6 and there are 15
  // zeros: 26 bits make 4 high bytes and 60 bits make 8 low bytes. After a 6-byte header the low
  // bits begin at 10 and end at 18, and with the slack the encoding takes 25 bytes.
  const uint64_t bits = uint64_t{opts.ones()} + opts.zeros() + 1;
  l.header = Options::EncodingLength(opts);
  l.high_bytes = (bits + 7) / 8;
  l.low_bytes = (uint64_t{opts.size()} * opts.width() + 7) / 8;
  l.ones_entries = (opts.indexes() & Options::ONES) ? (uint64_t{opts.size()} + kBlock - 1) / kBlock : 0;
  l.zeros_entries =
      (opts.indexes() & Options::ZEROS) ? (uint64_t{opts.zeros()} + kBlock - 1) / kBlock : 0;
  // From version 2 on the bit arrays come first and nothing is padded for alignment. Version 1
  // puts the indexes before them and rounds the starts of the ones index and the sparse table up
  // to multiples of 4.
  if (opts.version() >= Options::VERSION2) {
    l.high = l.header;
    l.low = l.high + l.high_bytes;
    l.ones_index = l.low + l.low_bytes;
    l.zeros_index = l.ones_index + kDenseEntryBytes * l.ones_entries;
    l.sparse = l.zeros_index + kDenseEntryBytes * l.zeros_entries;
  } else {
    l.ones_index = RoundUp4(l.header);
    l.zeros_index = l.ones_index + kDenseEntryBytes * l.ones_entries;
    l.high = l.zeros_index + kDenseEntryBytes * l.zeros_entries;
    l.low = l.high + l.high_bytes;
    l.sparse = RoundUp4(l.low + l.low_bytes);
  }
  return l;
}

}  // namespace internal

// Position of the set bit with zero-based rank n, which must be below the number of set bits in
// word. Each step halves the range by counting the ones in its lower half and the table settles
// the last byte. For word 0x100000001 and n 1, the low half holds one bit, so the search moves to
// the upper half with n 0 and answers 32.
uint32_t Nthbit(uint64_t word, uint64_t n) {
  uint32_t pos = 0;
  const uint64_t low32 = absl::popcount(word & 0xFFFFFFFFu);
  if (n >= low32) {
    n -= low32;
    word >>= 32;
    pos += 32;
  }
  const uint64_t low16 = absl::popcount(word & 0xFFFFu);
  if (n >= low16) {
    n -= low16;
    word >>= 16;
    pos += 16;
  }
  const uint64_t low8 = absl::popcount(word & 0xFFu);
  if (n >= low8) {
    n -= low8;
    word >>= 8;
    pos += 8;
  }
  return pos + ((kNthbitTable[word & 0xFF] >> (4 * n)) & 0xF);
}

// Options.

Options::Options(uint32_t size, uint64_t max_value)
    : max_value_(max_value),
      size_(size),
      version_(VERSION3),
      width_(DefaultWidth(size, max_value)),
      ones_(size) {
  CHECK_OK(CheckInvariants(width(), this->max_value()));
  zeros_ = static_cast<uint32_t>(max_value_ >> width_);
  // With at most 64 bits before the terminator a scan is short, so no index is kept. The setters
  // and Decode() apply the same rule, which keeps the layout equal on both sides.
  indexes_ = uint64_t{ones_} + zeros_ > 64 ? ALL : NONE;
}

Options& Options::version(uint8_t version) {
  // Version 3 is the one value accepted here; Decode() sets the member directly, which is how
  // versions 1 and 2 get in from a header.
  CHECK(version >= 3);
  CHECK(version <= 3);
  version_ = version;
  return *this;
}

Options& Options::indexes(size_t indexes) {
  if (uint64_t{ones_} + zeros_ > 64) indexes_ = static_cast<uint8_t>(indexes);
  return *this;
}

Options& Options::override_width(uint8_t width) {
  width_ = width;
  // The number of zeros follows from the width and has to change with it. Indexes are dropped when
  // the array becomes small but not restored when it grows, so indexes() belongs after this call.
  zeros_ = static_cast<uint32_t>(max_value_ >> width_);
  if (uint64_t{ones_} + zeros_ <= 64) indexes_ = NONE;
  return *this;
}

uint32_t Options::max_sparse_size() const {
  const uint64_t b0 = indexes_ & ONES ? 1 : 0;
  const uint64_t b1 = indexes_ & ZEROS ? 1 : 0;
  const uint64_t span = kBlock * (kSparseSpan / kBlock);  // 65280
  return static_cast<uint32_t>(
      kBlock * std::min((uint64_t{ones_} + zeros_) / span,
                        b0 * (zeros_ / span) + b1 * (ones_ / span)));
}

absl::Status Options::CheckInvariants(uint8_t width, uint64_t max_value) {
  RET_CHECK_LE(width, kMaxWidth);
  RET_CHECK_LE(max_value >> width, std::numeric_limits<uint32_t>::max());
  return absl::OkStatus();
}

size_t Options::EncodingLength(const Options& opts) {
  return ::Encoder::varint32_length(opts.version()) + ::Encoder::varint32_length(opts.indexes()) +
         ::Encoder::varint32_length(opts.size()) + ::Encoder::varint64_length(opts.max_value()) +
         ::Encoder::varint32_length(opts.width());
}

// The fields go out in the order in which Decode() reads them, and EncodingLength() must count the
// same five.
absl::Span<char> Options::Encode(const Options& opts, absl::Span<char> span) {
  CHECK(span.size() >= EncodingLength(opts));
  char* p = span.data();
  p = Varint::Encode32(p, opts.version());
  p = Varint::Encode32(p, opts.indexes());
  p = Varint::Encode32(p, opts.size());
  p = Varint::Encode64(p, opts.max_value());
  p = Varint::Encode32(p, opts.width());
  return span.first(p - span.data());
}

absl::StatusOr<Options> Options::Decode(absl::Span<const char> span) {
  const char* p = span.data();
  const char* const limit = span.data() + span.size();
  uint32_t version = 0;
  RET_CHECK((p = ParseVarint32(p, limit, &version)) != nullptr) << "dec.get_varint32(&version)";
  RET_CHECK(version >= 1 && version <= 3) << "Unsupported version: " << version;
  uint32_t indexes = 0;
  RET_CHECK((p = ParseVarint32(p, limit, &indexes)) != nullptr) << "dec.get_varint32(&indexes)";
  uint32_t size = 0;
  RET_CHECK((p = ParseVarint32(p, limit, &size)) != nullptr) << "dec.get_varint32(&size)";
  uint64_t max_value = 0;
  RET_CHECK((p = Varint::Parse64WithLimit(p, limit, &max_value)) != nullptr)
      << "dec.get_varint64(&max_value)";
  uint32_t width = 0;
  RET_CHECK((p = ParseVarint32(p, limit, &width)) != nullptr) << "dec.get_varint32(&width)";
  RET_CHECK_LE(width, kMaxWidth);
  // The constructor below computes the default width and aborts if that breaks an invariant, so
  // bad input has to be turned into an error status first. The width from the header is checked
  // separately because it may differ from the default.
  RETURN_IF_ERROR(CheckInvariants(DefaultWidth(size, max_value), max_value));
  RETURN_IF_ERROR(CheckInvariants(static_cast<uint8_t>(width), max_value));
  Options opts(size, max_value);
  opts.width_ = static_cast<uint8_t>(width);
  opts.zeros_ = static_cast<uint32_t>(max_value >> width);
  opts.indexes_ = uint64_t{size} + opts.zeros_ > 64 ? static_cast<uint8_t>(indexes) : NONE;
  opts.version_ = static_cast<uint8_t>(version);
  VLOG(1) << opts.DebugString();
  return opts;
}

std::string Options::DebugString() const {
  return absl::StrFormat("V=%u N=%u M=%u #ones=%u #zeros=%u width=%u indexes=%x", version_, size_,
                         max_value_, ones_, zeros_, width_, indexes_);
}

// Encoder.

size_t Encoder::MaxEncodingBytes(const Options& opts) {
  const Layout l = internal::LayoutOf(opts);
  VLOG(2) << "header " << l.header << " high " << l.high_bytes << " low " << l.low_bytes
          << " ones index " << kDenseEntryBytes * l.ones_entries << " zeros index "
          << kDenseEntryBytes * l.zeros_entries << " sparse " << 4 * opts.max_sparse_size();
  return l.EncodedSize(opts.max_sparse_size());
}

size_t Encoder::MinEncodingBytes(const Options& opts) {
  const Layout l = internal::LayoutOf(opts);
  VLOG(2) << "header " << l.header << " high " << l.high_bytes << " low " << l.low_bytes
          << " ones index " << kDenseEntryBytes * l.ones_entries << " zeros index "
          << kDenseEntryBytes * l.zeros_entries << " sparse 0";
  return l.EncodedSize(0);
}

Encoder::Encoder(const Options& opts, absl::Span<char> span)
    : opts_(opts),
      low_mask_(opts.width() == 0 ? 0 : (uint64_t{1} << opts.width()) - 1),
      layout_(internal::LayoutOf(opts)) {
  CHECK_GE(span.size(), MaxEncodingBytes(opts)) << "span must be at least MaxEncodingLength(opts) long";
  // Bytes that are not written later, such as the slack behind the low bits, have a fixed value
  // this way.
  std::memset(span.data(), 0, span.size());
  start_ = span.data();
  high_ = start_ + layout_.high;
  low_ = start_ + layout_.low;
  ones_index_ = start_ + layout_.ones_index;
  zeros_index_ = start_ + layout_.zeros_index;
  sparse_ = start_ + layout_.sparse;
  Options::Encode(opts, span);
}

absl::StatusOr<size_t> Encoder::Finalize() {
  // An encoding is at least seven bytes long, so a nonzero actual_bytes_ marks a finished encoder.
  RET_CHECK_EQ(actual_bytes_, 0) << "Finalize() called more than once";
  // The header and the number of zeros were fixed from the declared maximum and size before the
  // first value came, so the appended values have to match both exactly.
  RET_CHECK_EQ(last_value_, opts_.max_value());
  RET_CHECK_EQ(size_, opts_.size());
  SetBit(uint64_t{opts_.ones()} + opts_.zeros());
  std::string dense;
  std::vector<uint32_t> sparse;
  RETURN_IF_ERROR(IndexBuilder(opts_, high_).Build(&dense, &sparse));
  RET_CHECK_LE(sparse.size(), opts_.max_sparse_size());
  RET_CHECK_EQ(dense.size(), kDenseEntryBytes * (layout_.ones_entries + layout_.zeros_entries));
  // One copy fills both indexes because the zeros index starts where the ones index ends in every
  // layout version.
  if (!dense.empty()) std::memcpy(ones_index_, dense.data(), dense.size());
  if (!sparse.empty()) std::memcpy(sparse_, sparse.data(), 4 * sparse.size());
  actual_bytes_ = layout_.EncodedSize(sparse.size());
  if (VLOG_IS_ON(1)) {
    absl::StatusOr<Info> info = GetInfo(absl::MakeConstSpan(start_, actual_bytes_));
    if (info.ok()) VLOG(1) << info->DebugString();
  }
  return actual_bytes_;
}

// Encoder2.

Encoder2::Encoder2(Options::Index index, Options::Version version)
    : version_(version), index_(index) {
  CHECK(version == Options::VERSION3);
  CHECK(index >= Options::NONE);
  CHECK(index <= Options::ALL);
}

bool Encoder2::Append(absl::Span<const uint64_t> values) {
  if (values.empty()) return true;
  size_t i = 0;
  if (count_ == 0) {
    last_value_ = values[0];
    // The first value is stored whole, as its distance from 0. The values 3, 7, 7, 20 are kept as
    // 3, 4, 0, 13, so equal neighbours are allowed and a decrease is not.
    deltas_.put_varint64(values[0]);
    count_ = 1;
    i = 1;
  }
  uint32_t taken = 0;
  for (; i < values.size(); ++i) {
    if (values[i] < last_value_) return false;
    deltas_.put_varint64(values[i] - last_value_);
    last_value_ = values[i];
    ++taken;
  }
  count_ += taken;
  return true;
}

Options Encoder2::FinalOptions() const {
  Options opts(count_, last_value_);
  opts.version(version_).indexes(index_);
  return opts;
}

absl::Span<const char> Encoder2::Finalize() {
  const Options opts = FinalOptions();
  // The buffer starts at the worst-case size that Encoder requires and is cut to the real size at
  // the end. The returned span points into output_, so the next Finalize() invalidates it.
  output_.assign(Encoder::MaxEncodingBytes(opts), '\0');
  Encoder enc(opts, absl::MakeSpan(output_));
  const char* p = deltas_.base();
  const char* const limit = p + deltas_.length();
  uint64_t value = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    uint64_t delta = 0;
    p = Varint::Parse64WithLimit(p, limit, &delta);
    CHECK(p != nullptr) << "dec.get_varint64(&delta)";
    value += delta;
    enc.Append(value);
  }
  // The deltas have all been read, and p and limit must not be used from here on. The count and
  // last value stay until Reset(), which has to come before a new sequence is appended.
  deltas_ = ::Encoder();
  absl::StatusOr<size_t> size = enc.Finalize();
  CHECK_OK(size);
  output_.resize(*size);
  return absl::MakeConstSpan(output_);
}

void Encoder2::Reset() {
  deltas_ = ::Encoder();
  count_ = 0;
  last_value_ = 0;
}

size_t Encoder2::MaxEncodingBytes(uint32_t size, uint64_t max_value, Options::Index index,
                                  Options::Version version) {
  Options opts(size, max_value);
  opts.version(version).indexes(index);
  return Encoder::MaxEncodingBytes(opts);
}

std::string Encoder2::DebugString() const { return FinalOptions().DebugString(); }

// Decoder.

absl::StatusOr<Decoder> Decoder::Make(absl::Span<const char> span) {
  ASSIGN_OR_RETURN(const Options opts, Options::Decode(span));
  if (opts.version() < Options::VERSION2 && !span.empty()) {
    // The required alignment shrinks with short spans: 20 bytes must be aligned to 8, but 6 bytes
    // just to 4.
    const size_t align = std::min<size_t>(8, absl::bit_floor(span.size()));
    if (reinterpret_cast<uintptr_t>(span.data()) % align != 0) {
      return util::InvalidArgumentErrorBuilder() << "span is not properly aligned";
    }
  }
  const Layout l = internal::LayoutOf(opts);
  // This bounds the bit arrays and dense indexes so that they can be read below. The sparse
  // table's length is not known until the indexes have been rebuilt, so it gets its own check
  // later.
  if (span.size() < l.FixedBytes()) {
    return util::InvalidArgumentErrorBuilder()
           << "span of " << span.size() << " bytes is shorter than the " << l.FixedBytes()
           << " that its header implies (" << opts.DebugString() << ")";
  }
  const char* start = span.data();
  // The bits and indexes must be those of an encoding with this header:
  // select then always finds its bit inside the high-bit array.
  const uint64_t end = uint64_t{opts.ones()} + opts.zeros();
  const char* high = start + l.high;
  uint64_t ones = 0;
  for (uint64_t q = 0; 8 * q < end; q += 8) {
    uint64_t word = absl::little_endian::Load64(high + q);
    if (end - 8 * q < 64) word &= (uint64_t{1} << (end - 8 * q)) - 1;
    ones += absl::popcount(word);
  }
  if (ones != opts.ones() || ((high[end >> 3] >> (end & 7)) & 1) == 0) {
    return util::InvalidArgumentErrorBuilder()
           << "high bits do not hold " << opts.ones() << " values and the terminator ("
           << opts.DebugString() << ")";
  }
  std::string dense;
  std::vector<uint32_t> sparse;
  // Rebuilding the indexes makes Make() linear in the size of the high-bit array. In return, a
  // stored entry that would send Select() to a wrong place is rejected here.
  RETURN_IF_ERROR(IndexBuilder(opts, high).Build(&dense, &sparse));
  const size_t bytes = l.EncodedSize(sparse.size());
  if (span.size() < bytes) {
    return util::InvalidArgumentErrorBuilder()
           << "span of " << span.size() << " bytes is shorter than the " << bytes
           << " that its indexes imply (" << opts.DebugString() << ")";
  }
  const size_t ones_bytes = kDenseEntryBytes * l.ones_entries;
  const size_t zeros_bytes = kDenseEntryBytes * l.zeros_entries;
  if (dense.size() != ones_bytes + zeros_bytes ||
      std::memcmp(start + l.ones_index, dense.data(), ones_bytes) != 0 ||
      std::memcmp(start + l.zeros_index, dense.data() + ones_bytes, zeros_bytes) != 0 ||
      (!sparse.empty() && std::memcmp(start + l.sparse, sparse.data(), 4 * sparse.size()) != 0)) {
    return util::InvalidArgumentErrorBuilder()
           << "select indexes do not match the high bits (" << opts.DebugString() << ")";
  }
  Decoder dec;
  dec.opts_ = opts;
  dec.low_mask_ = opts.width() == 0 ? 0 : (uint64_t{1} << opts.width()) - 1;
  dec.ones_index_ = start + l.ones_index;
  dec.zeros_index_ = start + l.zeros_index;
  dec.high_ = high;
  dec.low_ = start + l.low;
  dec.sparse_ = start + l.sparse;
  // Bytes beyond the computed length are accepted but left out of raw_.
  dec.raw_ = span.first(bytes);
  return dec;
}

// Returns the position of the bit of value `bit` with zero-based rank `rank`, and with with_next
// also that of the following one, else 0. The following one must exist, and rank + 1 must lie in
// the same block of 256, because a sparse block's words end there. With an index `start` is
// ignored; without one, ranks are counted from `start`.
std::pair<BitPos, BitPos> Decoder::Select(uint32_t bit, uint32_t rank, bool with_next,
                                          BitPos start) const {
  uint64_t r = rank;
  BitPos s = start;
  const uint8_t index_bit = bit ? Options::ONES : Options::ZEROS;
  if (opts_.indexes() & index_bit) {
    const char* entry = (bit ? ones_index_ : zeros_index_) + kDenseEntryBytes * (rank >> 8);
    const uint32_t base = absl::little_endian::Load32(entry);
    if (absl::little_endian::Load16(entry + 4) != 0) {
      const uint64_t t = uint64_t{base} + (rank & (kBlock - 1));
      const bool relative = opts_.version() >= Options::VERSION3;
      // Version 3 stores the position minus the rank, so the rank is added back; older versions
      // store the position itself.
      const BitPos pos = absl::little_endian::Load32(sparse_ + 4 * t) + (relative ? rank : 0);
      if (!with_next) return {pos, 0};
      const BitPos next = absl::little_endian::Load32(sparse_ + 4 * (t + 1)) +
                          (relative ? uint64_t{rank} + 1 : 0);
      return {pos, next};
    }
    // Jumps to the nearest bit whose rank is a multiple of 32. Rank 300 uses entry 1, adds 256 to
    // the base, takes offset 1 for rank 288 and leaves 12 bits to count past.
    s = uint64_t{base} + (rank - (rank & (kBlock - 1))) +
        absl::little_endian::Load16(entry + 4 + 2 * ((rank >> 5) & 7));
    r = rank & 31;
  }
  uint64_t q = s >> 3;
  __builtin_prefetch(high_ + q + 64);
  uint64_t word = HighWord(q, bit) >> (s & 7);
  uint64_t count = absl::popcount(word);
  // The first word has been shifted so that its bit 0 stands for position s; later words are
  // unshifted and start at 8 * q.
  BitPos word_start = s;
  if (r >= count) {
    do {
      r -= count;
      q += 8;
      word = HighWord(q, bit);
      count = absl::popcount(word);
    } while (r >= count);
    word_start = 8 * q;
  }
  const BitPos pos = word_start + Nthbit(word, r);
  if (!with_next) return {pos, 0};
  if (r + 1 < count) return {pos, word_start + Nthbit(word, r + 1)};
  q += 8;
  while ((word = HighWord(q, bit)) == 0) q += 8;
  return {pos, 8 * q + absl::countr_zero(word)};
}

// The index range [first, second) of the values whose high part is h, for h of at least 1. Zero
// number h - 1 closes the values with smaller high parts, and its position minus its rank counts
// the ones before it. For 1, 5, 6 with width 1 the bits are 100101 and the zeros stand at 1, 2 and
// 4, so h 2 gives {2 - 1, 4 - 2} = {1, 2}.
std::pair<uint32_t, uint32_t> Decoder::HighUpperBoundRange(uint32_t h) const {
  const uint32_t n = opts_.size();
  if (h < opts_.zeros()) {
    const std::pair<BitPos, BitPos> p = Select(0, h - 1, true);
    return {static_cast<uint32_t>(p.first - (h - 1)), static_cast<uint32_t>(p.second - h)};
  }
  // No zero closes the last group, so it ends at the number of values.
  if (h == opts_.zeros()) {
    return {static_cast<uint32_t>(Select(0, h - 1, false).first - (h - 1)), n};
  }
  return {n, n};
}

uint32_t Decoder::LowerBound(uint64_t x) const {
  const uint32_t n = opts_.size();
  // Past this test the high part is at most zeros().
  if (x > opts_.max_value()) return n;
  const uint32_t h = static_cast<uint32_t>(x >> opts_.width());
  uint64_t lo;
  uint64_t hi;
  // Zeros h - 1 and h share an index block unless h is a multiple of 256, and then one Select()
  // can return both. At a multiple the two are looked up separately, which also keeps h 0 away
  // from rank h - 1.
  if (h % kBlock != 0) {
    const std::pair<uint32_t, uint32_t> range = HighUpperBoundRange(h);
    lo = range.first;
    hi = range.second;
  } else {
    if (h == 0) {
      lo = 0;
    } else if (h - 1 < opts_.zeros()) {
      lo = Select(0, h - 1, false).first - (h - 1);
    } else {
      lo = n;
    }
    hi = h < opts_.zeros() ? Select(0, h, false).first - h : n;
  }
  // No value has this high part, so the answer is the first one with a larger high part.
  if (lo == hi) return static_cast<uint32_t>(lo);
  const uint64_t t = x & low_mask_;
  uint64_t len = hi - lo;
  // Low bits are sorted within a group of equal high parts. The answer stays between lo and lo +
  // len while len shrinks to 1, and the last comparison decides between the two.
  while (len > 1) {
    const uint64_t half = len >> 1;
    lo = Low(lo + half) < t ? lo + half : lo;
    len -= half;
  }
  if (Low(lo) < t) ++lo;
  return static_cast<uint32_t>(lo);
}

// ForwardDecoder.

absl::StatusOr<ForwardDecoder> ForwardDecoder::Make(absl::Span<const char> span) {
  ASSIGN_OR_RETURN(Decoder decoder, Decoder::Make(span));
  ForwardDecoder fwd;
  fwd.decoder_ = decoder;
  // The terminator is set, so a nonzero word is found.
  uint64_t q = 0;
  while ((fwd.word_ = absl::little_endian::Load64(decoder.high_ + q)) == 0) q += 8;
  // Value 0 sets the bit at its own high part, so this is that high part, or the terminator's
  // position for an empty sequence.
  fwd.position_ = 8 * q + absl::countr_zero(fwd.word_);
  return fwd;
}

// Info.

absl::StatusOr<Info> GetInfo(absl::Span<const char> span) {
  ASSIGN_OR_RETURN(const Options opts, Options::Decode(span));
  const Layout l = internal::LayoutOf(opts);
  // Just the header and index entries are needed, and the bit arrays are not checked against them.
  // The reported size can therefore be larger than the span that was passed in.
  if (span.size() < std::max(l.sparse, l.zeros_index + kDenseEntryBytes * l.zeros_entries)) {
    return util::InvalidArgumentErrorBuilder()
           << "span of " << span.size() << " bytes ends inside its indexes";
  }
  const size_t sparse_words = FindSparseWords(l, span.data());
  Info info;
  info.options = opts;
  info.max_bytes = Encoder::MaxEncodingBytes(opts);
  info.bytes = l.EncodedSize(sparse_words);
  info.meta = l.header;
  info.high = l.high_bytes;
  info.low = l.low_bytes;
  info.dense = kDenseEntryBytes * (l.ones_entries + l.zeros_entries);
  info.sparse = 4 * sparse_words;
  return info;
}

size_t EncodedSize(absl::Span<const char> span) {
  absl::StatusOr<Info> info = GetInfo(span);
  // A real encoding is at least seven bytes long, so 0 can stand for a span that GetInfo()
  // rejects.
  return info.ok() ? info->bytes : 0;
}

std::string Info::DebugString() const {
  // Avoids dividing by zero for an Info with no bytes; the share printed for max can exceed 100%.
  const double total = bytes == 0 ? 1.0 : static_cast<double>(bytes);
  auto pct = [total](size_t v) { return 100.0 * static_cast<double>(v) / total; };
  return absl::StrFormat(
      "%s [bytes:%d (meta:%d(%.1f%%) dense:%d(%.1f%%) sparse:%d(%.1f%%) high:%d(%.1f%%) "
      "low:%d(%.1f%%) max:%d(%.1f%%))]",
      options.DebugString(), bytes, meta, pct(meta), dense, pct(dense), sparse, pct(sparse), high,
      pct(high), low, pct(low), max_bytes, pct(max_bytes));
}

}  // namespace elias_fano

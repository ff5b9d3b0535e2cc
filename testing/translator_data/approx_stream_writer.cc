/*
 * Appends items to one string, so the order of chained calls is the byte order of the stream. The
 * record helpers write fields and then call Filler with the summed size of those fields, so a
 * changed field list needs a changed number. Bigger records reuse smaller ones: TableSet calls
 * Table, which calls Array and UniversalHash. PackApproxElements prepares array words, and
 * PlacedBytes sets finished bytes at a chosen alignment.
 */
#include "testing/translator_data/approx_stream_writer.h"

#include <algorithm>
#include <cstring>

#include "absl/log/check.h"

namespace {

constexpr char kFillerByte = '\xEE';

}  // namespace

std::vector<uint64_t> PackApproxElements(int width, const std::vector<uint64_t>& values,
                                         size_t num_words) {
  CHECK(width >= 1 && width <= 64);
  const size_t bits = values.size() * width;
  // Rounds up to whole words: 7 elements of 10 bits are 70 bits and need 2 words.
  std::vector<uint64_t> words(std::max(num_words, (bits + 63) / 64), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    // Bit by bit: slow, and independent of the reader's word arithmetic.
    for (int k = 0; k < width; ++k) {
      // Bits of a value above `width` are dropped. An element may straddle words: with width 10,
      // element 6 covers bits 60 to 69, four in word 0 and six in word 1.
      if ((values[i] >> k) & 1) {
        const size_t bit = i * width + k;
        words[bit / 64] |= uint64_t{1} << (bit % 64);
      }
    }
  }
  return words;
}

ApproxStreamWriter& ApproxStreamWriter::Raw(const void* p, size_t n) {
  bytes_.append(static_cast<const char*>(p), n);
  return *this;
}

ApproxStreamWriter& ApproxStreamWriter::Bytes(absl::string_view bytes) {
  bytes_.append(bytes.data(), bytes.size());
  return *this;
}

ApproxStreamWriter& ApproxStreamWriter::Filler(uint64_t item_bytes) {
  // Depends on the item's size, not on the stream's position: with pf_ 8, 12 bytes get 4 of filler
  // and 16 get none.
  const uint64_t r = item_bytes % pf_;
  return FillerBytes(r == 0 ? 0 : pf_ - r);
}

ApproxStreamWriter& ApproxStreamWriter::FillerBytes(uint64_t n) {
  bytes_.append(n, kFillerByte);
  return *this;
}

ApproxStreamWriter& ApproxStreamWriter::ContainerHeader(absl::string_view params,
                                                        absl::string_view file_code) {
  // The Filler(8) below counts on this length.
  CHECK_EQ(file_code.size(), 8u);
  Bytes(file_code).Filler(8);
  return ParamBlock(params);
}

ApproxStreamWriter& ApproxStreamWriter::ParamBlock(absl::string_view params) {
  return UInt32(static_cast<uint32_t>(params.size())).Bytes(params).Filler(4 + params.size());
}

ApproxStreamWriter& ApproxStreamWriter::ExplicitValueTable(const std::vector<int64_t>& values) {
  Int32(1).Int64(static_cast<int64_t>(values.size()));
  for (int64_t v : values) Int64(v);
  // 12 is the Int32 kind plus the Int64 count; three values make 36 bytes.
  return Filler(12 + 8 * values.size());
}

ApproxStreamWriter& ApproxStreamWriter::ImplicitValueTable(int64_t num_values, int64_t min_value) {
  return Int32(2).Int64(num_values).Int64(min_value).Filler(20);
}

ApproxStreamWriter& ApproxStreamWriter::Array(const TestApproxArray& array, int alignment_filler) {
  const uint64_t cells = array.cells.value_or(array.words.size());
  // Width 64 is handled apart because shifting a 64-bit value by 64 is undefined. Width 3 gives 7.
  const uint64_t mask =
      array.mask.value_or(array.width >= 64 ? ~uint64_t{0}
                          : array.width <= 0 ? 0  // widths the reader refuses
                                             : (uint64_t{1} << array.width) - 1);
  Int32(array.type).Filler(4);
  UInt64(array.addresses).Int32(array.width).UInt64(cells);
  // 28 = 8 + 4 + 8 + 4 + 4, the fields since the type, which has its own filler.
  Int32(array.cell_width).Int32(array.log_cell_width).Filler(28);
  if (alignment_filler < 0) {
    // Brings the words to a multiple of 8 from the stream's start: at size 45 it adds 3 bytes.
    alignment_filler = (pf_ == 1 && in_place_ && size() % 8 != 0) ? 8 - size() % 8 : 0;
  }
  FillerBytes(alignment_filler);
  for (uint64_t w : array.words) UInt64(w);
  Int32(array.padding).UInt64(mask).UInt64(array.ones);
  return Filler(array.words.size() * 8 + 20);
}

ApproxStreamWriter& ApproxStreamWriter::UniversalHash(const TestUniversalHash& h) {
  return UInt64(h.a).UInt64(h.b).UInt64(h.p).Filler(24);
}

ApproxStreamWriter& ApproxStreamWriter::Table(const TestTableRecord& t) {
  Int32(t.table_type).Int32(t.subtype).Filler(8);
  Int32(t.false_positive_rate).Int32(t.false_negative_rate).Int32(t.misassignment_rate);
  UInt64(t.num_keys.value_or(t.entries.size())).UInt64(t.max_code).Filler(28);
  // Type 4 stores its pairs directly, with no array or hashes.
  if (t.table_type == 4) {
    for (const auto& [key, code] : t.entries) UInt64(key).UInt64(code);
    return Filler(16 * t.entries.size());
  }
  Array(t.array);
  Int32(static_cast<int32_t>(t.hashes.size())).Filler(4);
  for (const TestUniversalHash& h : t.hashes) UniversalHash(h);
  // The fingerprint hash and its mask follow for type 0 alone.
  if (t.table_type != 0) return *this;
  UniversalHash(t.fingerprint).UInt64(t.fingerprint_mask).Filler(8);
  if (t.subtype == 4) Int32(t.max_table_index_bits).Filler(4);
  return *this;
}

ApproxStreamWriter& ApproxStreamWriter::TableSet(
    const std::vector<std::pair<uint32_t, TestTableRecord>>& tables) {
  UInt32(static_cast<uint32_t>(tables.size())).Filler(4);
  for (const auto& [index, table] : tables) UInt32(index).Filler(4).Table(table);
  return *this;
}

// Two spare words leave room for the shift: 15 bytes at misalignment 7 end at byte 22 of 24.
PlacedBytes::PlacedBytes(absl::string_view bytes, int misalignment)
    : storage_(bytes.size() / 8 + 2), size_(bytes.size()) {
  CHECK(misalignment >= 0 && misalignment < 8);
  char* start = reinterpret_cast<char*>(storage_.data()) + misalignment;
  if (!bytes.empty()) memcpy(start, bytes.data(), bytes.size());
  data_ = start;
}

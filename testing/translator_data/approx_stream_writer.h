// Approximate-map byte streams for tests: ApproxStreamWriter builds them item
// by item, little-endian, with the filler a padding factor asks for; the
// record helpers write whole arrays, value tables, tables and table sets.
//
//   ApproxStreamWriter w(8);
//   w.ContainerHeader(params.SerializeAsString())
//    .ExplicitValueTable({3, 7, 9});
//   nlp::approx_map::MemReader reader(w.bytes().data(), w.size());
//
// Filler bytes are 0xEE, so that a reader that takes filler for data is
// caught. ApproxCopyingReader reads the same bytes without offering them in
// place, so that loaded arrays copy their words; PlacedBytes puts bytes at a
// chosen distance from an 8-aligned address.
#ifndef TESTING_APPROX_STREAM_WRITER_H_
#define TESTING_APPROX_STREAM_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "nlp/approx_map/public/input_reader.h"

// Packs elements of `width` bits (1 to 64) into 64-bit words, element i at
// bits i * width onwards; `num_words` words at least (0: as few as hold them).
std::vector<uint64_t> PackApproxElements(int width, const std::vector<uint64_t>& values,
                                         size_t num_words = 0);

struct TestApproxArray {
  int32_t type = 1;
  uint64_t addresses = 0;
  int32_t width = 1;
  std::vector<uint64_t> words;
  std::optional<uint64_t> cells;  // words.size() when absent
  int32_t cell_width = 64;
  int32_t log_cell_width = 6;
  int32_t padding = 0;
  std::optional<uint64_t> mask;  // 2^width - 1 when absent
  uint64_t ones = 0;
};

struct TestUniversalHash {
  uint64_t a = 0;
  uint64_t b = 0;
  uint64_t p = 1;
};

// One table record; the fields a kind does not store are ignored.
struct TestTableRecord {
  int32_t table_type = 4;  // 0 Bloomier filter, 2 unary Bloom filter, 4 test table
  int32_t subtype = 1;
  int32_t false_positive_rate = 0;
  int32_t false_negative_rate = 0;
  int32_t misassignment_rate = 0;
  std::optional<uint64_t> num_keys;  // entries.size() when absent
  uint64_t max_code = 0;
  TestApproxArray array;                               // Bloomier and Bloom filters
  std::vector<TestUniversalHash> hashes;               // Bloomier and Bloom filters
  TestUniversalHash fingerprint;                       // Bloomier filters
  uint64_t fingerprint_mask = 0;                       // Bloomier filters
  int32_t max_table_index_bits = 0;                    // Bloomier subtype 4
  std::vector<std::pair<uint64_t, uint64_t>> entries;  // test table: key, code
};

class ApproxStreamWriter {
 public:
  // `in_place`: whether the stream will be read in place, which with
  // padding factor 1 aligns array words to 8 bytes from the stream's start.
  explicit ApproxStreamWriter(int padding_factor, bool in_place = true)
      : pf_(padding_factor), in_place_(in_place) {}

  // Raw items, without filler.
  ApproxStreamWriter& Int32(int32_t v) { return Raw(&v, sizeof(v)); }
  ApproxStreamWriter& UInt32(uint32_t v) { return Raw(&v, sizeof(v)); }
  ApproxStreamWriter& Int64(int64_t v) { return Raw(&v, sizeof(v)); }
  ApproxStreamWriter& UInt64(uint64_t v) { return Raw(&v, sizeof(v)); }
  ApproxStreamWriter& Bytes(absl::string_view bytes);
  // The filler after an item of item_bytes bytes.
  ApproxStreamWriter& Filler(uint64_t item_bytes);
  // n filler bytes.
  ApproxStreamWriter& FillerBytes(uint64_t n);

  // File code and filler, then the length-prefixed parameter block.
  ApproxStreamWriter& ContainerHeader(absl::string_view params,
                                      absl::string_view file_code = "APPROX00");
  ApproxStreamWriter& ParamBlock(absl::string_view params);
  ApproxStreamWriter& ExplicitValueTable(const std::vector<int64_t>& values);
  ApproxStreamWriter& ImplicitValueTable(int64_t num_values, int64_t min_value);
  // `alignment_filler` < 0: as a reader in place computes it when the
  // stream starts at an 8-aligned address.
  ApproxStreamWriter& Array(const TestApproxArray& array, int alignment_filler = -1);
  ApproxStreamWriter& UniversalHash(const TestUniversalHash& h);
  // Type, subtype, header, body, each with its filler.
  ApproxStreamWriter& Table(const TestTableRecord& table);
  // A table-set record; each table is written under its index.
  ApproxStreamWriter& TableSet(const std::vector<std::pair<uint32_t, TestTableRecord>>& tables);

  const std::string& bytes() const { return bytes_; }
  uint64_t size() const { return bytes_.size(); }

 private:
  ApproxStreamWriter& Raw(const void* p, size_t n);

  int pf_;
  bool in_place_;
  std::string bytes_;
};

// Reads a byte block like MemReader, but without offering it in place.
class ApproxCopyingReader : public nlp::approx_map::InputReader {
 public:
  explicit ApproxCopyingReader(absl::string_view bytes) : reader_(bytes.data(), bytes.size()) {}
  bool Read(void* dst, uint64_t n) override { return reader_.Read(dst, n); }
  bool ReadToString(std::string* out, uint64_t n) override { return reader_.ReadToString(out, n); }
  uint64_t GetNumAvailableBytes() const override { return reader_.GetNumAvailableBytes(); }
  uint64_t GetNumLoadedBytes() const override { return reader_.GetNumLoadedBytes(); }
  bool Advance(uint64_t n) override { return reader_.Advance(n); }
  bool SupportUseDataInPlace() const override { return false; }
  const char* GetCurrent() const override { return nullptr; }

 private:
  nlp::approx_map::MemReader reader_;
};

// A copy of `bytes` that starts `misalignment` bytes (0 to 7) past an
// 8-aligned address.
class PlacedBytes {
 public:
  PlacedBytes(absl::string_view bytes, int misalignment);
  const char* data() const { return data_; }
  uint64_t size() const { return size_; }

 private:
  std::vector<uint64_t> storage_;
  const char* data_;
  uint64_t size_;
};

#endif  // TESTING_APPROX_STREAM_WRITER_H_

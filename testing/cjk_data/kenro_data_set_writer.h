// Writers of the Japanese tokenizer's data set ("model.data") for tests,
// seeds and demo data: the connection matrix from a dense table of stored
// values, and the whole image, chunks in order, big-endian, the padding
// after the dictionary, map keys sorted as the look-ups need.
//
//   tolva_testing::KenroDataSet data_set;   // 28 rule ids, 28 range tables
//   data_set.kanji_number_digits["二"] = data_set.Reading("に");
//   tolva_testing::KenroConnectionMatrix matrix(28, /*resolution=*/1);
//   matrix.values[3][4] = 120;
//   data_set.connection_data = tolva_testing::KenroConnectionMatrixImage(matrix);
//   std::string image = tolva_testing::KenroDataSetImage(data_set);
//
// The readers need the image at an address that is a multiple of 4:
// AlignedBytes places a copy there (or a chosen number of bytes past it).
#ifndef TESTING_KENRO_DATA_SET_WRITER_H_
#define TESTING_KENRO_DATA_SET_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"

namespace tolva_testing {

// A square matrix: per row (right id) a default cost and per column (left
// id) a stored value or kNone. Stored values are one byte (255 meaning
// 30000) unless the resolution is 1, then two.
struct KenroConnectionMatrix {
  static constexpr int kNone = -1;

  explicit KenroConnectionMatrix(int size = 0, int resolution = 1, uint16_t default_cost = 0);

  int resolution;
  std::vector<uint16_t> default_costs;
  std::vector<std::vector<int>> values;
};

// Rows stored sparsely: only the groups of 8 columns that hold a value.
std::string KenroConnectionMatrixImage(const KenroConnectionMatrix& matrix);

struct KenroDataSet {
  // 28 rule ids (rule n names POS id n), 28 empty range tables and a 28 x 28
  // matrix of default costs 0: what the tokenizer's set-up reads.
  KenroDataSet();

  // The id of `reading` among kanji_number_readings, appended when new.
  uint16_t Reading(const std::string& reading);

  std::string dictionary;
  std::string connection_data;
  std::vector<std::string> pos_strings;
  std::vector<uint16_t> rule_ids;
  // Per table, its (lower, upper) ranges.
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> pos_range_tables;
  std::map<std::string, std::string> counter_suffix_pronunciation_types;
  std::vector<std::string> kanji_number_readings;
  // Largest unit first, in the order given.
  std::vector<std::pair<std::string, uint16_t>> kanji_number_big_units;
  std::vector<std::pair<std::string, uint16_t>> kanji_number_small_units;
  std::map<uint32_t, uint32_t> kanji_number_euphonic_rules;
  std::map<std::string, uint16_t> kanji_number_digits;
  std::map<std::string, uint16_t> kanji_number_counter_suffixes;
};

std::string KenroDataSetImage(const KenroDataSet& data_set);

// A copy of `bytes` starting `offset` bytes past a multiple of 4.
class AlignedBytes {
 public:
  explicit AlignedBytes(absl::string_view bytes, size_t offset = 0);
  absl::string_view view() const;

 private:
  std::vector<uint32_t> words_;
  size_t offset_;
  size_t size_;
};

}  // namespace tolva_testing

#endif  // TESTING_KENRO_DATA_SET_WRITER_H_

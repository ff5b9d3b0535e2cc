/*
 * Serializes a connection matrix and the data set around it into byte strings. The matrix image is
 * little-endian and sparse, and the data set embeds it as an opaque block among big-endian counts,
 * strings and tables. A default KenroDataSet already holds a matrix, rule ids and range tables of
 * matching size, so a caller fills in just what it needs. Values that do not fit their field stop
 * the program through CHECK. AlignedBytes then places such bytes at a chosen offset from a word
 * boundary.
 */
#include "testing/cjk_data/kenro_data_set_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/strings/string_view.h"

namespace tolva_testing {
namespace {

// Stored low byte first, so a matrix image begins with the bytes AB CD.
constexpr uint16_t kKenroConnectorMagic = 0xCDAB;
// Shared by the default matrix, the range tables and the rule ids, which keeps their sizes equal.
constexpr int kKenroTokenizerRules = 28;

// 0x0102 becomes 02 01. A negative int turns into a huge unsigned value on the way in and fails
// the check.
void PutKenroLe16(uint32_t v, std::string* out) {
  CHECK_LE(v, 0xFFFFu);
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}

void PutKenroBe16(uint32_t v, std::string* out) {
  CHECK_LE(v, 0xFFFFu);
  out->push_back(static_cast<char>(v >> 8));
  out->push_back(static_cast<char>(v & 0xFF));
}

// Emits the high byte first: 0x01020304 becomes 01 02 03 04.
void PutKenroBe32(uint32_t v, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(v >> shift));
}

// The NUL is the only end mark, so one inside the text would cut the string short and shift what
// follows.
void PutKenroString(const std::string& s, std::string* out) {
  CHECK(s.find('\0') == std::string::npos) << "a NUL inside a string";
  out->append(s);
  out->push_back('\0');
}

// Pads to the string's own total length, so alignment is counted from the start of whatever the
// string already holds.
void PadKenroTo4(std::string* s) {
  while (s->size() % 4 != 0) s->push_back('\0');
}

}  // namespace

// Cells start as kNone, which the image leaves out instead of storing a value for them.
KenroConnectionMatrix::KenroConnectionMatrix(int size, int resolution, uint16_t default_cost)
    : resolution(resolution),
      default_costs(size, default_cost),
      values(size, std::vector<int>(size, kNone)) {}

std::string KenroConnectionMatrixImage(const KenroConnectionMatrix& matrix) {
  const size_t size = matrix.values.size();
  CHECK_EQ(matrix.default_costs.size(), size);
  // Resolution 1 stores two bytes per value, any other resolution one. Cells are written as given,
  // not divided by the resolution.
  const bool one_byte = matrix.resolution != 1;
  std::string out;
  PutKenroLe16(kKenroConnectorMagic, &out);
  PutKenroLe16(matrix.resolution, &out);
  PutKenroLe16(size, &out);
  PutKenroLe16(size, &out);
  for (uint16_t cost : matrix.default_costs) PutKenroLe16(cost, &out);
  // An odd number of 2-byte costs would leave the rows off a 4-byte boundary: with size 3, 8
  // header bytes and 6 cost bytes make 14, padded to 16.
  if (size % 2 != 0) PutKenroLe16(0, &out);

  // Columns go in groups of eight, with one bit per group rounded up to whole 4-byte words: size
  // 28 gives 4 groups and 4 bytes, size 257 gives 33 groups and 8 bytes.
  const size_t groups = (size + 7) / 8;
  const size_t chunk_bits_size = 4 * ((groups + 31) / 32);
  for (const std::vector<int>& row : matrix.values) {
    CHECK_EQ(row.size(), size);
    std::string chunk_bits(chunk_bits_size, '\0');
    std::string compact_bits;
    std::string values;
    // In a row of 10 cells with a value only in column 9, group 0 is skipped and group 1 gets bits
    // 0x02. The chunk bits become 0x02 and a single compact byte is stored.
    for (size_t g = 0; g < groups; ++g) {
      uint8_t bits = 0;
      for (size_t c = 8 * g; c < std::min(size, 8 * g + 8); ++c) {
        const int v = row[c];
        if (v == KenroConnectionMatrix::kNone) continue;
        CHECK(v >= 0 && v <= (one_byte ? 0xFF : 0xFFFF)) << "value " << v << " does not fit";
        bits |= 1 << (c % 8);
        if (one_byte) {
          values.push_back(static_cast<char>(v));
        } else {
          PutKenroLe16(v, &values);
        }
      }
      if (bits == 0) continue;
      chunk_bits[g / 8] = static_cast<char>(chunk_bits[g / 8] | 1 << (g % 8));
      compact_bits.push_back(static_cast<char>(bits));
    }
    // Padding comes before the sizes are written, so the recorded sizes include it: three one-byte
    // values record 4. Both must still fit in 16 bits.
    PadKenroTo4(&compact_bits);
    PadKenroTo4(&values);
    PutKenroLe16(compact_bits.size(), &out);
    PutKenroLe16(values.size(), &out);
    out += chunk_bits + compact_bits + values;
  }
  return out;
}

KenroDataSet::KenroDataSet()
    : connection_data(KenroConnectionMatrixImage(KenroConnectionMatrix(kKenroTokenizerRules))),
      pos_range_tables(kKenroTokenizerRules) {
  for (int n = 0; n < kKenroTokenizerRules; ++n) rule_ids.push_back(static_cast<uint16_t>(n));
}

// Returns the index of a reading, adding it on first use. From an empty list, "a", "b", "a" give
// 0, 1, 0. The search is linear.
uint16_t KenroDataSet::Reading(const std::string& reading) {
  const auto it = std::find(kanji_number_readings.begin(), kanji_number_readings.end(), reading);
  if (it != kanji_number_readings.end()) return it - kanji_number_readings.begin();
  kanji_number_readings.push_back(reading);
  return kanji_number_readings.size() - 1;
}

// The fields carry no tags, only counts, so the order of these writes is the format itself.
std::string KenroDataSetImage(const KenroDataSet& d) {
  std::string out;
  PutKenroBe32(d.dictionary.size(), &out);
  out += d.dictionary;
  // The recorded dictionary size excludes this padding. A 5-byte dictionary ends at byte 9 and is
  // padded to 12; the next length takes 4 bytes, so the matrix starts at 16, aligned.
  PadKenroTo4(&out);
  PutKenroBe32(d.connection_data.size(), &out);
  out += d.connection_data;

  PutKenroBe32(d.pos_strings.size(), &out);
  for (const std::string& s : d.pos_strings) PutKenroString(s, &out);
  PutKenroBe32(d.rule_ids.size(), &out);
  for (uint16_t id : d.rule_ids) PutKenroBe16(id, &out);
  PutKenroBe32(d.pos_range_tables.size(), &out);
  for (const auto& table : d.pos_range_tables) {
    PutKenroBe32(table.size(), &out);
    for (const auto& [lower, upper] : table) {
      PutKenroBe16(lower, &out);
      PutKenroBe16(upper, &out);
    }
  }
  PutKenroBe32(d.counter_suffix_pronunciation_types.size(), &out);
  for (const auto& [key, value] : d.counter_suffix_pronunciation_types) {
    PutKenroString(key, &out);
    PutKenroString(value, &out);
  }

  PutKenroBe32(d.kanji_number_readings.size(), &out);
  for (const std::string& s : d.kanji_number_readings) PutKenroString(s, &out);
  // Big units come first, then small ones, in the same layout of word and 16-bit id.
  for (const auto* units : {&d.kanji_number_big_units, &d.kanji_number_small_units}) {
    PutKenroBe32(units->size(), &out);
    for (const auto& [word, id] : *units) {
      PutKenroString(word, &out);
      PutKenroBe16(id, &out);
    }
  }
  PutKenroBe32(d.kanji_number_euphonic_rules.size(), &out);
  for (const auto& [key, value] : d.kanji_number_euphonic_rules) {
    PutKenroBe32(key, &out);
    PutKenroBe32(value, &out);
  }
  // std::map orders string keys byte by byte as unsigned, a prefix first:
  // the order the look-ups search in.
  for (const auto* map : {&d.kanji_number_digits, &d.kanji_number_counter_suffixes}) {
    PutKenroBe32(map->size(), &out);
    for (const auto& [key, id] : *map) {
      PutKenroString(key, &out);
      PutKenroBe16(id, &out);
    }
  }
  return out;
}

// The count rounds up to whole 4-byte words and adds a spare, so the buffer is never empty. Offset
// 1 with 5 bytes gives 3 words. The copy is skipped for empty input, whose data pointer may be
// null.
AlignedBytes::AlignedBytes(absl::string_view bytes, size_t offset)
    : words_((offset + bytes.size() + 3) / 4 + 1), offset_(offset), size_(bytes.size()) {
  if (!bytes.empty()) std::memcpy(reinterpret_cast<char*>(words_.data()) + offset_, bytes.data(),
                                  bytes.size());
}

// Points into this object's buffer, so it must not outlive it. The size is that of the original
// bytes, without offset or padding.
absl::string_view AlignedBytes::view() const {
  return absl::string_view(reinterpret_cast<const char*>(words_.data()) + offset_, size_);
}

}  // namespace tolva_testing

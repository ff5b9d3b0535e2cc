// The Japanese tokenizer's data set ("model.data"): one big-endian image
// holding the reading dictionary, the connection matrix, the part-of-speech
// strings and classes, the counter-suffix pronunciations and the kanji-number
// model, read in place into views plus a few small side tables.
//
//   AllocatedDataSet allocated;
//   EmbeddedDataSet data_set;
//   if (!DeserializeEmbeddedDataSet(image, &allocated, &data_set)) return false;
//   Connector::Create(data_set.connection_data.data(), ...);
//
// The image must start at an address that is a multiple of 4 and outlive
// the views; `allocated` holds the side tables the views point into.
#ifndef I18N_CJK_JA_I18N_KENRO_TOKENIZER_EMBEDDED_DATA_SET_H_
#define I18N_CJK_JA_I18N_KENRO_TOKENIZER_EMBEDDED_DATA_SET_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_map.h"

namespace i18n_kenro {
namespace tokenizer {

// Inclusive bounds of POS ids. A table's ranges end with (0xFFFF, 0xFFFF).
struct PosRange {
  uint16_t lower;
  uint16_t upper;
};

using StringAndUint16 = KeyAndValue<absl::string_view, uint16_t>;
using StringAndString = KeyAndValue<absl::string_view, absl::string_view>;
using Uint32AndUint32 = KeyAndValue<uint32_t, uint32_t>;

struct EmbeddedDataSet {
  absl::string_view dictionary;
  absl::string_view connection_data;
  // NUL-terminated strings of the image; data() is null when there are none.
  ArraySlice<const char*> pos_strings;
  // Rule n's POS id, then one 0xFFFF.
  const uint16_t* rule_ids = nullptr;
  // One pointer per range table, then a null pointer.
  const PosRange* const* pos_ranges = nullptr;
  EmbeddedMap<absl::string_view, absl::string_view> counter_suffix_pronunciation_types;
  ArraySlice<const char*> kanji_number_readings;
  // Largest unit first; spellings of one unit side by side, one reading id.
  ArraySlice<StringAndUint16> kanji_number_big_units;
  ArraySlice<StringAndUint16> kanji_number_small_units;
  // (previous id << 16 | id) -> the replacement ids in the same layout.
  EmbeddedMap<uint32_t, uint32_t> kanji_number_euphonic_rules;
  EmbeddedMap<absl::string_view, uint16_t> kanji_number_digits;
  EmbeddedMap<absl::string_view, uint16_t> kanji_number_counter_suffixes;
};

// The side tables that an EmbeddedDataSet's views point into.
struct AllocatedDataSet {
  std::vector<const char*> pos_strings;
  std::vector<uint16_t> rule_ids;
  std::vector<PosRange> ranges;
  std::vector<const PosRange*> range_tables;
  std::vector<StringAndString> counter_suffix_pronunciation_types;
  std::vector<const char*> kanji_number_readings;
  std::vector<StringAndUint16> kanji_number_big_units;
  std::vector<StringAndUint16> kanji_number_small_units;
  std::vector<Uint32AndUint32> kanji_number_euphonic_rules;
  std::vector<StringAndUint16> kanji_number_digits;
  std::vector<StringAndUint16> kanji_number_counter_suffixes;
};

// Fills both from `image`; false, with one error line, when a chunk does
// not read, bytes remain after the last chunk, or the kanji-number model
// names a reading id at or past its number of readings. On false `data_set`
// is unusable.
bool DeserializeEmbeddedDataSet(absl::string_view image, AllocatedDataSet* allocated,
                                EmbeddedDataSet* data_set);

// Readers of the image's items. Each advances `input` past what it read
// and returns true, or logs an error and returns false, leaving `input`
// before the item that failed.
bool ReadUint16(absl::string_view* input, uint16_t* value);
bool ReadUint32(absl::string_view* input, uint32_t* value);
// A string ended by a NUL inside the input; the NUL is consumed.
bool ReadStringPiece(absl::string_view* input, absl::string_view* value);
bool ReadBytes(absl::string_view* input, size_t n, const char** bytes);
// A uint32 byte count, then that many bytes.
bool ReadCharArray(absl::string_view* input, absl::string_view* array);
// The same, with the bytes at an address that is a multiple of 4.
bool Read4ByteAlignedArray(absl::string_view* input, absl::string_view* array);
bool ReadArrayOfCStrings(absl::string_view* input, std::vector<const char*>* out);
bool ReadArrayOfStringPieceAndUint16(absl::string_view* input,
                                     std::vector<StringAndUint16>* out);
bool ReadMapFromStringPieceToUint16(absl::string_view* input,
                                    std::vector<StringAndUint16>* out);
bool ReadMapFromUint32ToUint32(absl::string_view* input, std::vector<Uint32AndUint32>* out);
bool ReadMapFromStringPieceToStringPiece(absl::string_view* input,
                                         std::vector<StringAndString>* out);

// Big-endian values from the first bytes of `s`, which must hold them.
inline uint16_t DeserializeUint16(absl::string_view s) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[0]) << 8 | static_cast<uint8_t>(s[1]));
}
inline uint32_t DeserializeUint32(absl::string_view s) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

}  // namespace tokenizer
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_TOKENIZER_EMBEDDED_DATA_SET_H_

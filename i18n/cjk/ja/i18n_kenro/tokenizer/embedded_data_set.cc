/*
 * Turns one big-endian byte image into the views of an EmbeddedDataSet. Small readers each take
 * one item off the front of a string_view; DeserializeEmbeddedDataSet calls them in the image's
 * fixed chunk order, since nothing in the image tags a chunk. Strings and the two byte arrays stay
 * in the image, while numbers, pointers and records go into the vectors of AllocatedDataSet. The
 * views over those vectors are made last, once the whole image has been read and the reading ids
 * checked. Image and vectors have to stay in place for as long as the data set is used.
 */
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_data_set.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/string_view.h"

namespace i18n_kenro {
namespace tokenizer {

// The size check comes first because DeserializeUint16 needs both bytes present. On failure
// neither `input` nor `value` changes. Bytes 01 02 give 0x0102, which is 258.
bool ReadUint16(absl::string_view* input, uint16_t* value) {
  if (input->size() < 2) {
    LOG(ERROR) << "2 bytes are expected for uint16. Actual = " << input->size() << " bytes";
    return false;
  }
  *value = DeserializeUint16(*input);
  input->remove_prefix(2);
  return true;
}

bool ReadUint32(absl::string_view* input, uint32_t* value) {
  if (input->size() < 4) {
    LOG(ERROR) << "4 bytes are expected for uint32. Actual = " << input->size() << " bytes";
    return false;
  }
  *value = DeserializeUint32(*input);
  input->remove_prefix(4);
  return true;
}

bool ReadStringPiece(absl::string_view* input, absl::string_view* value) {
  if (input->empty()) {
    LOG(ERROR) << "At least 1 byte is expected for absl::string_view. Actual = empty";
    return false;
  }
  // The search is bounded by the view, so a NUL lying just past the input does not count. For
  // "ab\0cd\0" the length is 2, and dropping 2 + 1 bytes leaves "cd\0".
  const void* nul = std::memchr(input->data(), '\0', input->size());
  if (nul == nullptr) {
    LOG(ERROR) << "No NUL ends the string within the " << input->size() << " bytes that remain";
    return false;
  }
  const size_t length = static_cast<const char*>(nul) - input->data();
  *value = input->substr(0, length);
  input->remove_prefix(length + 1);
  return true;
}

bool ReadBytes(absl::string_view* input, size_t n, const char** bytes) {
  if (input->size() < n) {
    LOG(ERROR) << "Cannot read " << n << " bytes from source of length " << input->size();
    return false;
  }
  *bytes = input->data();
  input->remove_prefix(n);
  return true;
}

bool ReadCharArray(absl::string_view* input, absl::string_view* array) {
  // Works on a copy and assigns it back only on success; otherwise a bad size would leave `input`
  // behind the size field, already past the start of the item.
  absl::string_view rest = *input;
  uint32_t size;
  if (!ReadUint32(&rest, &size)) {
    LOG(ERROR) << "Failed to read the size of an array";
    return false;
  }
  const char* bytes;
  if (!ReadBytes(&rest, size, &bytes)) {
    LOG(ERROR) << "Failed to read an array of char of size " << size;
    return false;
  }
  *array = absl::string_view(bytes, size);
  *input = rest;
  return true;
}

bool Read4ByteAlignedArray(absl::string_view* input, absl::string_view* array) {
  absl::string_view rest = *input;
  absl::string_view bytes;
  if (!ReadCharArray(&rest, &bytes)) {
    LOG(ERROR) << "Failed to read array of char";
    return false;
  }
  // Tests the address of the payload, not its offset in the image, so the same bytes can pass at
  // one address and fail at another. An array of size 0 is tested too.
  if (reinterpret_cast<uintptr_t>(bytes.data()) % 4 != 0) {
    LOG(ERROR) << "Array is not aligned at 4 byte boundary";
    return false;
  }
  *array = bytes;
  *input = rest;
  return true;
}

bool ReadArrayOfCStrings(absl::string_view* input, std::vector<const char*>* out) {
  absl::string_view rest = *input;
  uint32_t count;
  if (!ReadUint32(&rest, &count)) {
    LOG(ERROR) << "Failed to read the size of an array";
    return false;
  }
  out->clear();
  // No memory is reserved from the count. Each string takes at least its NUL, so a count larger
  // than the data ends in a failed read rather than in a huge allocation.
  for (uint32_t i = 0; i < count; ++i) {
    absl::string_view s;
    if (!ReadStringPiece(&rest, &s)) {
      LOG(ERROR) << "Failed to read " << i << "-th C-string of an array of C-strings";
      return false;
    }
    // The length can be dropped: ReadStringPiece has found the NUL right behind the view, so the
    // pointer alone is a C string.
    out->push_back(s.data());
  }
  *input = rest;
  return true;
}

namespace {

// The count, then `count` pairs read by `read_key` and `read_value`; `what`
// names the count in its error ("array", "map").
template <typename Key, typename Value, typename ReadKey, typename ReadValue>
bool ReadPairs(absl::string_view* input, const char* what, ReadKey read_key,
               ReadValue read_value, std::vector<KeyAndValue<Key, Value>>* out) {
  absl::string_view rest = *input;
  uint32_t count;
  if (!ReadUint32(&rest, &count)) {
    LOG(ERROR) << "Failed to read the size of " << what;
    return false;
  }
  out->clear();
  for (uint32_t i = 0; i < count; ++i) {
    // A record joins `out` only after both halves are read, so a failure leaves the complete
    // records before it and no half-filled one.
    KeyAndValue<Key, Value> record;
    if (!read_key(&rest, &record.key)) {
      LOG(ERROR) << "Failed to read the " << i << "-th key";
      return false;
    }
    if (!read_value(&rest, &record.value)) {
      LOG(ERROR) << "Failed to read the " << i << "-th value";
      return false;
    }
    out->push_back(record);
  }
  *input = rest;
  return true;
}

}  // namespace

bool ReadArrayOfStringPieceAndUint16(absl::string_view* input,
                                     std::vector<StringAndUint16>* out) {
  return ReadPairs<absl::string_view, uint16_t>(input, "an array", ReadStringPiece, ReadUint16,
                                                out);
}

bool ReadMapFromStringPieceToUint16(absl::string_view* input,
                                    std::vector<StringAndUint16>* out) {
  return ReadArrayOfStringPieceAndUint16(input, out);
}

bool ReadMapFromUint32ToUint32(absl::string_view* input, std::vector<Uint32AndUint32>* out) {
  return ReadPairs<uint32_t, uint32_t>(input, "a map", ReadUint32, ReadUint32, out);
}

bool ReadMapFromStringPieceToStringPiece(absl::string_view* input,
                                         std::vector<StringAndString>* out) {
  return ReadPairs<absl::string_view, absl::string_view>(input, "a map", ReadStringPiece,
                                                         ReadStringPiece, out);
}

namespace {

constexpr uint16_t kTerminator = 0xFFFF;

template <typename T>
ArraySlice<T> SliceOf(const std::vector<T>& v) {
  // A vector that was cleared can still have a non-null data(), so the empty case gets a default
  // slice, whose data() is null.
  return v.empty() ? ArraySlice<T>() : ArraySlice<T>(v.data(), v.size());
}

// Covers the records in the order they were read, without sorting them; EmbeddedMap's lookups
// count on keys in ascending order.
template <typename Key, typename Value>
EmbeddedMap<Key, Value> MapOf(const std::vector<KeyAndValue<Key, Value>>& v) {
  return EmbeddedMap<Key, Value>(v.data(), v.data() + v.size());
}

// Advances `input` itself rather than a copy, so a failure leaves it partway through the table.
// That suits its caller, which reads from a local view and gives up at once. ReadRangeTables works
// the same way.
bool ReadRuleIds(absl::string_view* input, std::vector<uint16_t>* ids) {
  uint32_t count;
  if (!ReadUint32(input, &count)) {
    LOG(ERROR) << "Failed to read rule ID table size";
    return false;
  }
  ids->clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t id;
    if (!ReadUint16(input, &id)) {
      LOG(ERROR) << "Failed to read rule ID (" << i << "/" << count << ")";
      return false;
    }
    ids->push_back(id);
  }
  // Added for a count of 0 as well, so the array handed out has an element to stop at.
  ids->push_back(kTerminator);
  return true;
}

// The tables' starts are kept as they are read: a range whose upper bound is
// 0xFFFF ("to the last id") must not be taken for a table's end.
bool ReadRangeTables(absl::string_view* input, std::vector<PosRange>* ranges,
                     std::vector<const PosRange*>* tables) {
  uint32_t count;
  if (!ReadUint32(input, &count)) {
    LOG(ERROR) << "Failed to read POSMatcher::Range table size";
    return false;
  }
  ranges->clear();
  std::vector<size_t> starts;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t range_count;
    if (!ReadUint32(input, &range_count)) {
      LOG(ERROR) << "Failed to read POSMatcher::Range table (" << i << "/" << count << ")";
      return false;
    }
    // Offsets, not pointers, because a growing `ranges` may move its elements. Tables of 2, 0 and
    // 1 ranges start at 0, 3 and 4, each taking one extra slot for its terminator.
    starts.push_back(ranges->size());
    for (uint32_t j = 0; j < range_count; ++j) {
      PosRange range;
      if (!ReadUint16(input, &range.lower)) {
        LOG(ERROR) << "Failed to read lower bound (" << j << "/" << range_count << ")";
        return false;
      }
      if (!ReadUint16(input, &range.upper)) {
        LOG(ERROR) << "Failed to read upper bound (" << j << "/" << range_count << ")";
        return false;
      }
      ranges->push_back(range);
    }
    ranges->push_back({kTerminator, kTerminator});
  }
  // `ranges` has reached its final size, so pointers into it now hold. With no tables, the null
  // pointer is the sole entry.
  tables->clear();
  for (size_t start : starts) tables->push_back(ranges->data() + start);
  tables->push_back(nullptr);
  return true;
}

// Reading ids index the readings without a further check.
bool CheckReadingIds(const AllocatedDataSet& a) {
  const size_t readings = a.kanji_number_readings.size();
  const auto check = [readings](uint32_t id, const char* what) {
    if (id < readings) return true;
    LOG(ERROR) << "Kanji number model: " << what << " names reading id " << id << " of "
               << readings << " readings";
    return false;
  };
  for (const auto* table : {&a.kanji_number_big_units, &a.kanji_number_small_units}) {
    for (const StringAndUint16& unit : *table) {
      if (!check(unit.value, "a unit")) return false;
    }
  }
  for (const StringAndUint16& digit : a.kanji_number_digits) {
    if (!check(digit.value, "a digit")) return false;
  }
  for (const StringAndUint16& suffix : a.kanji_number_counter_suffixes) {
    if (!check(suffix.value, "a counter suffix")) return false;
  }
  // A value packs two ids, so both halves are tested: 0x00040002 names ids 4 and 2, and with 4
  // readings the 4 is refused.
  for (const Uint32AndUint32& rule : a.kanji_number_euphonic_rules) {
    if (!check(rule.value >> 16, "a euphonic rule") ||
        !check(rule.value & 0xFFFF, "a euphonic rule")) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool DeserializeEmbeddedDataSet(absl::string_view image, AllocatedDataSet* allocated,
                                EmbeddedDataSet* data_set) {
  absl::string_view in = image;
  AllocatedDataSet& a = *allocated;
  EmbeddedDataSet& d = *data_set;
  // Clears what an earlier call left. The dictionary and the connection data are then set as they
  // are read, so a failed call can leave those filled and the rest at their defaults.
  d = EmbeddedDataSet();

  if (!Read4ByteAlignedArray(&in, &d.dictionary)) {
    LOG(ERROR) << "Failed to read the dictionary chunk";
    return false;
  }
  // Brings the next size field, and with it the connection data, back to a multiple of 4. A
  // dictionary of 5 bytes ends at offset 9, 3 bytes are skipped to 12, and the connection data
  // starts at 16.
  if (d.dictionary.size() % 4 != 0) {
    const size_t padding = 4 - d.dictionary.size() % 4;
    const char* skipped;
    if (!ReadBytes(&in, padding, &skipped)) {
      LOG(ERROR) << "Failed to skip padding: padding size = " << padding;
      return false;
    }
  }
  if (!Read4ByteAlignedArray(&in, &d.connection_data)) {
    LOG(ERROR) << "Failed to read the connection data chunk";
    return false;
  }
  if (!ReadArrayOfCStrings(&in, &a.pos_strings)) {
    LOG(ERROR) << "Failed to read the POS string array chunk";
    return false;
  }
  if (!ReadRuleIds(&in, &a.rule_ids)) return false;
  if (!ReadRangeTables(&in, &a.ranges, &a.range_tables)) return false;
  if (!ReadMapFromStringPieceToStringPiece(&in, &a.counter_suffix_pronunciation_types)) {
    LOG(ERROR) << "Failed to read counter suffix pronunciation type chunk";
    return false;
  }
  // The order of these calls is the order of the chunks; || stops at the first failure, before a
  // later reader can take the wrong bytes for its count.
  if (!ReadArrayOfCStrings(&in, &a.kanji_number_readings) ||
      !ReadArrayOfStringPieceAndUint16(&in, &a.kanji_number_big_units) ||
      !ReadArrayOfStringPieceAndUint16(&in, &a.kanji_number_small_units) ||
      !ReadMapFromUint32ToUint32(&in, &a.kanji_number_euphonic_rules) ||
      !ReadMapFromStringPieceToUint16(&in, &a.kanji_number_digits) ||
      !ReadMapFromStringPieceToUint16(&in, &a.kanji_number_counter_suffixes)) {
    LOG(ERROR) << "Failed to read Kanji number model chunk";
    return false;
  }
  // A count that is too small can still read without an error and show only here, as bytes left
  // over.
  if (!in.empty()) {
    LOG(ERROR) << "Unknown data chunk is present";
    return false;
  }
  if (!CheckReadingIds(a)) return false;

  // The vectors are complete now. Changing one later, or reading another image into the same
  // `allocated`, would pull the memory from under these views.
  d.pos_strings = SliceOf(a.pos_strings);
  d.rule_ids = a.rule_ids.data();
  d.pos_ranges = a.range_tables.data();
  d.counter_suffix_pronunciation_types = MapOf(a.counter_suffix_pronunciation_types);
  d.kanji_number_readings = SliceOf(a.kanji_number_readings);
  d.kanji_number_big_units = SliceOf(a.kanji_number_big_units);
  d.kanji_number_small_units = SliceOf(a.kanji_number_small_units);
  d.kanji_number_euphonic_rules = MapOf(a.kanji_number_euphonic_rules);
  d.kanji_number_digits = MapOf(a.kanji_number_digits);
  d.kanji_number_counter_suffixes = MapOf(a.kanji_number_counter_suffixes);
  return true;
}

}  // namespace tokenizer
}  // namespace i18n_kenro

/*
 * Loads, builds and writes the records that turn small codes into 64-bit values and back. Loading
 * goes in two steps: the type code selects and creates an empty table, then that table reads its
 * own count, values and filler, and a failure in either step gives the caller a null pointer.
 * Building works from the keys of a map instead. Saving writes the fields in the order in which
 * loading reads them, but leaves the filler to the caller.
 */
#include "nlp/approx_map/value_table.h"

#include <cstdint>
#include <limits>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "nlp/approx_map/padding.h"

namespace nlp {
namespace {

// Reads and writes use sizeof(T) while the filler arithmetic for explicit tables counts 8 bytes a
// value; the two agree only at this width.
static_assert(sizeof(long long) == 8 && sizeof(unsigned long long) == 8,
              "values are stored as 8-byte words");

// Size of the type code and the count: the part of a record before its
// values (explicit) or its smallest value (implicit).
constexpr uint64_t kRecordHeadBytes = 12;

// Appends the raw bytes of the value in the machine's own byte order. The argument's type sets the
// width, which is why callers spell out int32_t for the type code.
template <typename T>
void AppendWord(std::string* out, const T& value) {
  out->append(reinterpret_cast<const char*>(&value), sizeof(value));
}

}  // namespace

// Consumes just the four bytes of the type code, so the reader stands at the count, where LoadData
// of the new table begins.
template <typename T>
std::unique_ptr<ValueTable<T>> ValueTableFactory<T, true>::LoadValueTableImpl(
    approx_map::InputReader* reader) {
  // A null reader is a caller's error and ends the process, unlike bad bytes, which fail the load.
  CHECK(reader != nullptr);
  int32_t type;
  if (!reader->Read(&type, sizeof(type))) {
    LOG(WARNING) << "Failed to read value_table_type.";
    return nullptr;
  }
  switch (type) {
    case ExplicitValueTable<T>::kType:
      return std::make_unique<ExplicitValueTable<T>>();
    case ImplicitValueTable<T>::kType:
      return std::make_unique<ImplicitValueTable<T>>();
  }
  // Package bytes: refused as a failed load, never fatal.
  LOG(ERROR) << "Unrecognized ValueTable implementation in file: " << type;
  return nullptr;
}

template <typename T>
std::unique_ptr<ValueTable<T>> ValueTable<T>::LoadValueTable(approx_map::InputReader* reader,
                                                             int padding_factor) {
  std::unique_ptr<ValueTable<T>> table = ValueTableFactory<T, true>::LoadValueTableImpl(reader);
  if (table == nullptr) {
    LOG(WARNING) << "Failed to initialize ValueTable.";
    return nullptr;
  }
  // A table that fails here is destroyed on return, so callers don't see one that is partly
  // filled.
  if (!table->LoadData(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load data in ValueTable.";
    return nullptr;
  }
  return table;
}

template <typename T>
bool ExplicitValueTable<T>::LoadData(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  values_.clear();
  value_to_code_.clear();
  if (!reader->Read(&num_values_, sizeof(num_values_))) {
    LOG(WARNING) << "Failed to read num_values.";
    return false;
  }
  LOG(INFO) << "Loading " << num_values_ << " values into ValueTable.";
  // The count is signed, so this refuses negative counts as well as zero and keeps the cast in the
  // filler size exact.
  if (num_values_ < 1) {
    LOG(WARNING) << "Wrong number of values.";
    return false;
  }
  // The list grows as values arrive and isn't reserved from the count: a count of 2^60 over a
  // short stream ends at the first failed read, not in a huge allocation.
  for (int64_t i = 0; i < num_values_; ++i) {
    T value;
    if (!reader->Read(&value, sizeof(value))) {
      LOG(WARNING) << "Failed to read value.";
      return false;
    }
    // Strict order also rules out duplicates: 3, 7, 7 stops at the third value. The test on i
    // keeps back() off an empty list.
    if (i > 0 && !(values_.back() < value)) {
      LOG(WARNING) << "Values should be increasing.";
      return false;
    }
    values_.push_back(value);
    // Can't fail, because strictly increasing values are distinct.
    CHECK(value_to_code_.emplace(value, i).second);
  }
  return approx_map::SkipFiller(reader, padding_factor,
                                kRecordHeadBytes + 8 * static_cast<uint64_t>(num_values_));
}

template <typename T>
bool ExplicitValueTable<T>::ValueToCode(const T& value, uint64_t* code) const {
  const auto it = value_to_code_.find(value);
  if (it == value_to_code_.end()) return false;
  *code = it->second;
  return true;
}

template <typename T>
bool ExplicitValueTable<T>::EncodeValues(const std::map<T, long long>& counts) {
  // Existing codes are kept: a table that already holds values refuses to be built again.
  if (!values_.empty()) {
    LOG(WARNING) << "Already encoded values.";
    return false;
  }
  value_to_code_.clear();
  uint64_t code = 0;
  // The map iterates in key order, so codes follow the values' order: keys -3, 4, 9 get codes 0,
  // 1, 2. An empty map succeeds with a count of 0, which Save refuses.
  for (const auto& [value, count] : counts) {
    values_.push_back(value);
    value_to_code_.emplace(value, code++);
  }
  num_values_ = static_cast<int64_t>(values_.size());
  return true;
}

template <typename T>
bool ExplicitValueTable<T>::Save(std::string* out) {
  if (out == nullptr) {
    LOG(WARNING) << "String uninitialized.";
    return false;
  }
  if (num_values_ == 0) {
    LOG(WARNING) << "No values stored.";
    return false;
  }
  AppendWord(out, int32_t{kType});
  AppendWord(out, num_values_);
  for (const T& value : values_) AppendWord(out, value);
  return true;
}

template <typename T>
bool ImplicitValueTable<T>::LoadData(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  // The members change only when the whole record was read, so that a
  // failed load leaves no half-made range behind.
  int64_t num_values;
  if (!reader->Read(&num_values, sizeof(num_values))) {
    LOG(WARNING) << "Failed to read number of values.";
    return false;
  }
  // Zero has to go before last_code is computed, as 0 - 1 would wrap to 2^64 - 1.
  if (num_values == 0) {
    LOG(WARNING) << "No values stored.";
    return false;
  }
  T min_value;
  if (!reader->Read(&min_value, sizeof(min_value))) {
    LOG(WARNING) << "Failed to read min value.";
    return false;
  }
  // The largest value must be a value of T: no builder writes a range that
  // passes the end of the type, and decoding must not overflow.
  const uint64_t span =
      static_cast<uint64_t>(std::numeric_limits<T>::max()) - static_cast<uint64_t>(min_value);
  const uint64_t last_code = static_cast<uint64_t>(num_values) - 1;
  // Compares distances instead of adding first, since the sum could wrap. With T long long, a
  // smallest value of 2^63 - 1 leaves a span of 0, so a count of 2 (last code 1) is refused.
  if (last_code > span) {
    LOG(WARNING) << "Range of " << static_cast<uint64_t>(num_values) << " values from " << min_value
                 << " does not fit the value type.";
    return false;
  }
  num_values_ = num_values;
  min_value_ = min_value;
  // Unsigned addition gives the right bits for negative starts too: -3 with last code 12 becomes
  // 9.
  max_value_ = static_cast<T>(static_cast<uint64_t>(min_value) + last_code);
  return approx_map::SkipFiller(reader, padding_factor, kRecordHeadBytes + sizeof(T));
}

template <typename T>
bool ImplicitValueTable<T>::ValueToCode(const T& value, uint64_t* code) const {
  // The count is tested first because an empty table has both bounds at 0 and would otherwise
  // answer the value 0.
  if (num_values_ == 0 || value < min_value_ || max_value_ < value) return false;
  *code = static_cast<uint64_t>(value) - static_cast<uint64_t>(min_value_);
  return true;
}

template <typename T>
bool ImplicitValueTable<T>::EncodeValues(const std::map<T, long long>& counts) {
  // Building twice is fatal here, whereas the explicit table reports it and returns false.
  CHECK(this->num_values_ == 0) << "Already encoded values.";
  // The range spans the smallest to the largest key, so values between keys get codes as well: -3,
  // 4, 9 gives 9 - (-3) + 1 = 13.
  const uint64_t count = counts.empty() ? 0
                                        : static_cast<uint64_t>(counts.rbegin()->first) -
                                              static_cast<uint64_t>(counts.begin()->first) + 1;
  // Keys at both ends of the 64-bit type make the count wrap to 0, so the zero test catches that
  // range along with the empty map.
  if (count == 0 || count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    LOG(WARNING) << "No values to encode.";
    return false;
  }
  min_value_ = counts.begin()->first;
  max_value_ = counts.rbegin()->first;
  num_values_ = static_cast<int64_t>(count);
  return true;
}

template <typename T>
bool ImplicitValueTable<T>::Save(std::string* out) {
  if (out == nullptr) {
    LOG(WARNING) << "String uninitialized.";
    return false;
  }
  if (num_values_ == 0) {
    LOG(WARNING) << "No values stored.";
    return false;
  }
  // The largest value isn't written; loading derives it from the count and the smallest value.
  AppendWord(out, int32_t{kType});
  AppendWord(out, num_values_);
  AppendWord(out, min_value_);
  return true;
}

// The member templates above are defined in this source file, so these instantiations supply the
// code that the header's extern declarations refer to. Another value type needs a line in both
// places.
template class ValueTable<unsigned long long>;
template class ValueTable<long long>;
template class ExplicitValueTable<unsigned long long>;
template class ExplicitValueTable<long long>;
template class ImplicitValueTable<unsigned long long>;
template class ImplicitValueTable<long long>;
template class ValueTableFactory<unsigned long long, true>;
template class ValueTableFactory<long long, true>;

}  // namespace nlp

// Value tables: the approximate tables store small codes, and a value table
// turns a code back into the value it stands for (and a value into its code
// when a map is built). Explicit tables list their distinct values in
// increasing order (code i is the i-th value); implicit tables are a
// contiguous range (code i is the smallest value plus i).
//
//   std::unique_ptr<nlp::ValueTable<long long>> table =
//       nlp::ValueTable<long long>::LoadValueTable(reader, padding_factor);
//   long long value;
//   if (table != nullptr && table->CodeToValue(code, &value)) ...
//
// Instantiated for unsigned long long and long long; comparisons follow the
// value type's order. Loading bad bytes reports a warning and answers
// nothing; it never ends the process.
#ifndef TOLVA_NLP_APPROX_MAP_VALUE_TABLE_H_
#define TOLVA_NLP_APPROX_MAP_VALUE_TABLE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nlp/approx_map/public/input_reader.h"

namespace nlp {

template <typename T>
class ValueTable {
 public:
  virtual ~ValueTable() = default;

  // False when the code is not below the number of values (value untouched).
  virtual bool CodeToValue(const uint64_t& code, T* value) const = 0;
  // False when the value has no code.
  virtual bool ValueToCode(const T& value, uint64_t* code) const = 0;
  // Appends the record without its filler.
  virtual bool Save(std::string* out) = 0;
  virtual int GetType() = 0;
  virtual uint64_t memory_size_in_bytes() const = 0;
  // The number of codes the table answers (0 to num_values() - 1).
  virtual int64_t num_values() const = 0;
  // Reads the record after its type code, filler included.
  virtual bool LoadData(approx_map::InputReader* reader, int padding_factor) = 0;
  // Builds the table from the keys of `counts` (the counts are not used).
  virtual bool EncodeValues(const std::map<T, long long>& counts) = 0;

  // Reads one value-table record; nothing on failure.
  static std::unique_ptr<ValueTable<T>> LoadValueTable(approx_map::InputReader* reader,
                                                       int padding_factor);
};

template <typename T>
class ExplicitValueTable : public ValueTable<T> {
 public:
  static constexpr int kType = 1;

  bool CodeToValue(const uint64_t& code, T* value) const override {
    // The list, not the stored count: a failed load keeps what it read.
    if (code >= values_.size()) return false;
    *value = values_[code];
    return true;
  }
  bool ValueToCode(const T& value, uint64_t* code) const override;
  bool Save(std::string* out) override;
  int GetType() override { return kType; }
  uint64_t memory_size_in_bytes() const override { return 8 * static_cast<uint64_t>(num_values_); }
  int64_t num_values() const override { return static_cast<int64_t>(values_.size()); }
  bool LoadData(approx_map::InputReader* reader, int padding_factor) override;
  bool EncodeValues(const std::map<T, long long>& counts) override;

 private:
  int64_t num_values_ = 0;
  std::vector<T> values_;
  std::map<T, uint64_t> value_to_code_;
};

template <typename T>
class ImplicitValueTable : public ValueTable<T> {
 public:
  static constexpr int kType = 2;

  bool CodeToValue(const uint64_t& code, T* value) const override {
    if (code >= static_cast<uint64_t>(num_values_)) return false;
    // Loading guarantees that the range fits T.
    *value = static_cast<T>(static_cast<uint64_t>(min_value_) + code);
    return true;
  }
  bool ValueToCode(const T& value, uint64_t* code) const override;
  bool Save(std::string* out) override;
  int GetType() override { return kType; }
  uint64_t memory_size_in_bytes() const override { return 16; }
  int64_t num_values() const override { return num_values_; }
  bool LoadData(approx_map::InputReader* reader, int padding_factor) override;
  // Refuses (false) an empty map and a range whose size does not fit 63 bits.
  bool EncodeValues(const std::map<T, long long>& counts) override;

 private:
  int64_t num_values_ = 0;
  T min_value_ = 0;
  T max_value_ = 0;
};

template <typename T, bool kLoadable>
class ValueTableFactory;

template <typename T>
class ValueTableFactory<T, true> {
 public:
  // Reads the type code and answers the new, empty table, or nothing.
  static std::unique_ptr<ValueTable<T>> LoadValueTableImpl(approx_map::InputReader* reader);
};

extern template class ValueTable<unsigned long long>;
extern template class ValueTable<long long>;
extern template class ExplicitValueTable<unsigned long long>;
extern template class ExplicitValueTable<long long>;
extern template class ImplicitValueTable<unsigned long long>;
extern template class ImplicitValueTable<long long>;
extern template class ValueTableFactory<unsigned long long, true>;
extern template class ValueTableFactory<long long, true>;

}  // namespace nlp

#endif  // TOLVA_NLP_APPROX_MAP_VALUE_TABLE_H_

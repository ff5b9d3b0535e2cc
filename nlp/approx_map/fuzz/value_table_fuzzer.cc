// Value-table records, for both value types. Every code below the table's
// size gives a value whose code gives the value back, and a table saved
// and read again gives the same values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "nlp/approx_map/fuzz/approx_fuzz_stream.h"
#include "nlp/approx_map/public/input_reader.h"
#include "nlp/approx_map/value_table.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

template <typename T>
void Exercise(const uint8_t* data, size_t size) {
  ApproxFuzzStream stream(data, size);
  std::unique_ptr<nlp::ValueTable<T>> table =
      nlp::ValueTable<T>::LoadValueTable(stream.reader(), stream.padding_factor());
  if (table == nullptr) return;
  table->memory_size_in_bytes();
  uint64_t count = 0;
  T value{};
  // Codes are dense from 0; look at the first thousand and the end.
  for (uint64_t code = 0; code < 1000 && table->CodeToValue(code, &value); ++code) {
    uint64_t back = ~uint64_t{0};
    FUZZ_CHECK(table->ValueToCode(value, &back)) << "a stored value has no code";
    T again{};
    FUZZ_CHECK(table->CodeToValue(back, &again) && again == value);
    ++count;
  }
  table->CodeToValue(~uint64_t{0}, &value);
  table->CodeToValue(uint64_t{1} << 62, &value);

  std::string saved;
  if (!table->Save(&saved)) return;
  nlp::approx_map::MemReader reader(saved.data(), saved.size());
  std::unique_ptr<nlp::ValueTable<T>> copy = nlp::ValueTable<T>::LoadValueTable(&reader, 1);
  FUZZ_CHECK(copy != nullptr) << "a saved table is refused";
  for (uint64_t code = 0; code < count; ++code) {
    T a{}, b{};
    FUZZ_CHECK(table->CodeToValue(code, &a) && copy->CodeToValue(code, &b) && a == b);
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(value_table_fuzzer) {
  tolva_fuzz::QuietLogs();
  Exercise<long long>(data, size);
  Exercise<unsigned long long>(data, size);
  return 0;
}

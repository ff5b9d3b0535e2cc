// Table records and table sets of approximate-map streams, queried with
// keys taken from the input and a fixed spread: a query of any key stays
// inside the table's cells (the sanitizer sees any read past them) and a
// bounded query never answers a code above its bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "nlp/approx_map/approx_table.h"
#include "nlp/approx_map/fuzz/approx_fuzz_stream.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

std::vector<uint64_t> Keys(const uint8_t* data, size_t size) {
  std::vector<uint64_t> keys = {0, 1, 2, 1023, 1024, ~uint64_t{0}, uint64_t{1} << 63};
  for (size_t i = 0; i + 8 <= size && keys.size() < 64; i += 8) {
    uint64_t k;
    std::memcpy(&k, data + i, 8);
    keys.push_back(k);
  }
  for (uint64_t i = 0; i < 64; ++i) keys.push_back(i * 0x9E3779B97F4A7C15ull);
  return keys;
}

void Query(const nlp::ApproxTable& table, const std::vector<uint64_t>& keys) {
  const auto* bounded = dynamic_cast<const nlp::BoundedTable*>(&table);
  for (uint64_t key : keys) {
    uint64_t code = 0;
    table.Query(key, &code);
    if (bounded == nullptr) continue;
    for (uint64_t bound : {uint64_t{0}, uint64_t{1}, uint64_t{5}}) {
      if (bounded->BoundedQuery(key, bound, &code)) {
        FUZZ_CHECK(code <= bound) << "code " << code << " above bound " << bound;
      }
    }
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(approx_table_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::vector<uint64_t> keys = Keys(data, size);
  {
    ApproxFuzzStream stream(data, size);
    std::unique_ptr<nlp::ApproxTable> table =
        nlp::ApproxTable::LoadApproxTable(stream.reader(), stream.padding_factor());
    if (table != nullptr) {
      Query(*table, keys);
      table->IncreaseFalsePositiveRate(1);
      Query(*table, keys);
    }
  }
  ApproxFuzzStream stream(data, size);
  uint32_t mask = 0;
  std::vector<std::unique_ptr<nlp::ApproxTable>> tables =
      nlp::ApproxBuilderUtilLoader::LoadTables(stream.reader(), stream.padding_factor(), &mask);
  if (tables.empty()) return 0;
  FUZZ_CHECK(tables.size() == uint64_t{mask} + 1) << tables.size() << " tables, mask " << mask;
  for (uint64_t key : keys) {
    const auto& table = tables[key & mask];
    FUZZ_CHECK(table != nullptr) << "the set has a hole at " << (key & mask);
    uint64_t code = 0;
    table->Query(key, &code);
  }
  return 0;
}

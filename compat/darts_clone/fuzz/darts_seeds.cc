// Seed inputs of darts_fuzzer.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_join.h"
#include "darts_test_builder.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(DartsSeeds) {
  auto seed = [](const std::string& name,
                 const std::vector<std::pair<std::string, uint32_t>>& entries,
                 const std::vector<std::string>& queries) {
    const std::vector<uint32_t> units = BuildDoubleArrayForTest(entries);
    const std::string array(reinterpret_cast<const char*>(units.data()), units.size() * 4);
    Seed("compat/darts_clone", "darts_fuzzer", name,
         std::string(1, '\x01') + EncodeField(array) + absl::StrJoin(queries, "\n"));
  };
  seed("words", {{"a", 1}, {"ab", 2}, {"abc", 3}, {"b", 4}, {"ba", 5}},
       {"a", "ab", "abc", "abcd", "b", "bab", "c", ""});
  seed("utf8", {{"\xEF\xBC\xA1", 0}, {"\xE2\x85\xA0", 4}, {"\xC3\x84", 9}},
       {"\xEF\xBC\xA1", "\xEF\xBC", "\xC3\x84x", "x"});
  seed("one", {{"k", 7}}, {"k", "kk"});
}

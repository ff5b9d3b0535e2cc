// ParseShardedFilename per name, over shard names with and without a
// suffix and extension, and names that are not sharded.
#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "benchmark/benchmark.h"
#include "file/base/formats/sharded.h"

namespace {

// Each round adds three names, 768 in all, and a third of them are not shard names. The index
// stays below 256, so it is under both counts, 256 and 1024, and no name fails for a shard number
// out of range.
std::vector<std::string> ShardNames() {
  std::vector<std::string> names;
  for (int i = 0; i < 256; ++i) {
    names.push_back(absl::StrFormat("/data/corpus/part-%05d-of-00256", i));
    names.push_back(absl::StrFormat("/data/corpus/train-%05d-of-01024.tfrecord.gz", i));
    names.push_back(absl::StrFormat("/data/corpus/plain_%d.txt", i));
  }
  return names;
}

void BM_ParseShardedFilename(benchmark::State& state) {
  const std::vector<std::string> names = ShardNames();
  size_t i = 0;
  int parsed = 0;
  for (auto _ : state) {
    auto result = file::ParseShardedFilename(names[i]);
    parsed += result.ok();
    benchmark::DoNotOptimize(result);
    if (++i == names.size()) i = 0;
  }
  // With two shard names in every three, the share settles near 0.67 once the list has been cycled
  // through.
  state.counters["parsed_share"] =
      static_cast<double>(parsed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParseShardedFilename);

}  // namespace

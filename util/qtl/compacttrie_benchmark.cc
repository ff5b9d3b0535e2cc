// Longest-prefix look-up of file paths over 1,000 registered directory
// prefixes: the trie's one pass beside a std::map probed at every "/" of the
// path, the usual way to get a longest prefix out of an ordered map.
#include <map>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "util/qtl/compacttrie.h"

namespace {

constexpr int kPrefixes = 1000;

// Prefixes two to four components deep ("/s12/c3/", ...) and paths below
// them, about a tenth of which no prefix serves.
struct Data {
  std::vector<std::string> prefixes;
  std::vector<std::string> paths;
};

const Data& GetData() {
  static const Data* data = [] {
    auto* d = new Data;
    std::mt19937 rng(7);
    while (static_cast<int>(d->prefixes.size()) < kPrefixes) {
      std::string prefix;
      const int depth = 2 + static_cast<int>(rng() % 3);
      for (int k = 0; k < depth; ++k) prefix += "/s" + std::to_string(rng() % 24);
      prefix += "/";
      d->prefixes.push_back(prefix);
    }
    for (int i = 0; i < 4096; ++i) {
      std::string path = i % 10 == 0 ? "/unserved" : d->prefixes[rng() % kPrefixes];
      path += "dir" + std::to_string(rng() % 100) + "/file_" + std::to_string(i) + ".bin";
      d->paths.push_back(path);
    }
    return d;
  }();
  return *data;
}

void BM_CompactTrieLongestMatch(benchmark::State& state) {
  const Data& data = GetData();
  qtl::CompactTrie<const void*> trie(nullptr);
  for (const std::string& p : data.prefixes) trie.AddKeyValue(p, &p);
  size_t i = 0;
  for (auto _ : state) {
    size_t length = 0;
    benchmark::DoNotOptimize(trie.LongestMatch(data.paths[i++ & 4095], &length));
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_CompactTrieLongestMatch);

void BM_StdMapPrefixWalk(benchmark::State& state) {
  const Data& data = GetData();
  std::map<std::string, const void*, std::less<>> map;
  for (const std::string& p : data.prefixes) map.emplace(p, &p);
  size_t i = 0;
  for (auto _ : state) {
    const std::string& path = data.paths[i++ & 4095];
    const void* found = nullptr;
    size_t length = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      auto it = map.find(std::string_view(path.data(), slash + 1));
      if (it != map.end()) {
        found = it->second;
        length = slash + 1;
      }
    }
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_StdMapPrefixWalk);

}  // namespace

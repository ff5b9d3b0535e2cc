// Word ids against the plain 64-bit Murmur hash of the same words: the
// id's extra work is the digit scan and the modulo.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "nlp/common/fingerprint_vocab_info.pb.h"
#include "nlp/common/hash.h"
#include "nlp/common/word_id_map.h"
#include "util/hash/murmur.h"

namespace {

// Words of 1 to 12 letters, one in ten with a number in it, the same on
// every run.
const std::vector<std::string>& WordIdBenchmarkWords() {
  static const std::vector<std::string>* const words = [] {
    auto* w = new std::vector<std::string>;
    std::mt19937 gen(7);
    for (int i = 0; i < 4096; ++i) {
      std::string word(1 + gen() % 12, 'a');
      for (char& c : word) c = static_cast<char>('a' + gen() % 26);
      if (i % 10 == 0) word += std::to_string(gen() % 10000);
      w->push_back(word);
    }
    return w;
  }();
  return *words;
}

void BM_WordToId(benchmark::State& state) {
  nlp::FingerprintVocabInfoProtocol info;
  info.set_fingerprinting_function("Thumbprint");
  WordIdSimpleFingerprintMap map;
  if (!map.Initialize(info.SerializeAsString())) state.SkipWithError("spec refused");
  const std::vector<std::string>& words = WordIdBenchmarkWords();
  for (auto _ : state) {
    for (const std::string& w : words) benchmark::DoNotOptimize(map.WordToId(w));
  }
  state.SetItemsProcessed(state.iterations() * words.size());
}
BENCHMARK(BM_WordToId);

// The fingerprint alone, without the digit scan and the modulo.
void BM_Thumbprint(benchmark::State& state) {
  const std::vector<std::string>& words = WordIdBenchmarkWords();
  for (auto _ : state) {
    for (const std::string& w : words) benchmark::DoNotOptimize(kestrin_base::Thumbprint(w));
  }
  state.SetItemsProcessed(state.iterations() * words.size());
}
BENCHMARK(BM_Thumbprint);

void BM_MurmurHash64WithSeed(benchmark::State& state) {
  const std::vector<std::string>& words = WordIdBenchmarkWords();
  for (auto _ : state) {
    for (const std::string& w : words) {
      benchmark::DoNotOptimize(TOLVAx_util_hash::MurmurHash64WithSeed(w.data(), w.size(), 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * words.size());
}
BENCHMARK(BM_MurmurHash64WithSeed);

}  // namespace

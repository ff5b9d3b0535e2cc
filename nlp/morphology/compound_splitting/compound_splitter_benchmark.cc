// Split per word on a vocabulary of 100,000 words: compounds of two
// vocabulary words, and words that do not split.
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "nlp/morphology/compound_splitting/compound_splitter.h"
#include "testing/translator_data/compound_vocabulary_writer.h"

namespace nlp {
namespace {

// Inputs shared by both benchmarks: one splitter and 256 words of each kind, so building the
// vocabulary is not part of what is timed.
struct SplitBenchmarkData {
  std::unique_ptr<CompoundSplitter> splitter;
  std::vector<std::string> compounds;
  std::vector<std::string> unsplittable;
};

const SplitBenchmarkData& BenchmarkData() {
  // The lambda runs once, on the first call, which both benchmarks make before their timed loop.
  // The object is never deleted, so no destructor runs at exit.
  static const SplitBenchmarkData* const data = [] {
    // A fixed seed repeats the same words in every run. The letters of the unsplittable strings
    // come from the same generator, so changing the number of draws above them changes them too.
    std::mt19937 random(71);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(4, 9);
    std::vector<std::pair<std::string, uint32_t>> words;
    for (int i = 0; i < 100000; ++i) {
      std::string word;
      for (int k = length(random); k > 0; --k) word.push_back(static_cast<char>(letter(random)));
      words.emplace_back(std::move(word), 1 + i % 1000);
    }
    CompoundVocabularies vocabularies;
    CompoundVocabulary* german = vocabularies.add_vocabularies();
    *german = tolva_testing::MakeCompoundVocabulary(i18n::languages::GERMAN, words, 3, 20);
    german->mutable_morphemes()->add_joint_morphemes("s");
    german->mutable_morphemes()->add_end_morphemes("en");
    auto* result = new SplitBenchmarkData;
    result->splitter = CompoundSplitter::Create(vocabularies).value();
    for (int i = 0; i < 256; ++i) {
      // The multipliers scatter the picks over the list: i = 1 joins word 7919 with word 4729
      // (104729 % 100000). At i = 0 both picks are word 0.
      std::string first = words[(i * 7919) % words.size()].first;
      first[0] = static_cast<char>(first[0] - 'a' + 'A');
      result->compounds.push_back(first + words[(i * 104729) % words.size()].first);
      std::string other;
      // With 14 letters the string is longer than the longest generated word, 9, so it cannot
      // itself be in the vocabulary.
      for (int k = 0; k < 14; ++k) other.push_back(static_cast<char>(letter(random)));
      result->unsplittable.push_back(std::move(other));
    }
    return result;
  }();
  return *data;
}

void BM_SplitCompound(benchmark::State& state) {
  const SplitBenchmarkData& data = BenchmarkData();
  std::vector<std::string> parts;
  size_t i = 0;
  for (auto _ : state) {
    data.splitter->Split(data.compounds[i++ % data.compounds.size()], i18n::languages::GERMAN,
                         &parts);
    // Keeps the compiler from dropping the split as unused work.
    benchmark::DoNotOptimize(parts.data());
  }
}
BENCHMARK(BM_SplitCompound);

void BM_SplitUnsplittable(benchmark::State& state) {
  const SplitBenchmarkData& data = BenchmarkData();
  std::vector<std::string> parts;
  size_t i = 0;
  for (auto _ : state) {
    data.splitter->Split(data.unsplittable[i++ % data.unsplittable.size()],
                         i18n::languages::GERMAN, &parts);
    benchmark::DoNotOptimize(parts.data());
  }
}
BENCHMARK(BM_SplitUnsplittable);

}  // namespace
}  // namespace nlp

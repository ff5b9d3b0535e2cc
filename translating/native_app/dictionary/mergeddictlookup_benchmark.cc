// Word look-up in a generated segment of a million words against a hash
// map of the same words, and the expansion of a 30-token sentence into its
// phrase table.
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchmark/benchmark.h"
#include "testing/translator_data/merged_dict_writer.h"
#include "translating/native_app/dictionary/mergeddictlookup.h"
#include "translating/native_app/dictionary/mergeddictstate.h"

namespace {

namespace md = translating::native_app::mergeddict;
namespace bw = tolva_testing;

// Segments in word-aligned storage and a state pointing at them.
class LookupBenchDict {
 public:
  const md::GenericSegment* Add(const std::string& bytes) { return segments_.Add(bytes); }
  md::MergedDictState state;

 private:
  bw::AlignedSegments segments_;
};

std::vector<std::string> RandomWords(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::map<std::string, int> unique;
  while (unique.size() < count) {
    std::string w(3 + rng() % 10, 'a');
    for (char& c : w) c = static_cast<char>('a' + rng() % 26);
    unique[w];
  }
  std::vector<std::string> words;
  for (auto& [w, unused] : unique) words.push_back(w);
  return words;
}

struct MillionWords {
  MillionWords() : words(RandomWords(1000000, 5)) {
    const bw::EncodingTables latin = bw::Latin1EncodingTables();
    dict.state.src_encoding =
        reinterpret_cast<const md::EncodingSegment*>(dict.Add(bw::MakeEncodingSegment(latin)));
    std::map<std::string, uint32_t> numbers;
    dict.state.src_word_segments = {dict.Add(bw::MakeWordSegment(
        {.type = md::kSegSharedWordsLangB, .firstnum = 2}, latin, words, &numbers))};
    for (const auto& [w, n] : numbers) map[w] = n;
    std::mt19937 rng(9);
    for (int i = 0; i < 4096; ++i) queries.push_back(words[rng() % words.size()]);
  }
  std::vector<std::string> words;
  LookupBenchDict dict;
  std::unordered_map<std::string, uint32_t> map;
  std::vector<std::string> queries;
};

MillionWords& Million() {
  static MillionWords* million = new MillionWords;
  return *million;
}

void BM_LookupSrcMillionWords(benchmark::State& state) {
  MillionWords& m = Million();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(md::LookupSrc(m.dict.state, m.queries[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupSrcMillionWords);

void BM_UnorderedMapMillionWords(benchmark::State& state) {
  MillionWords& m = Million();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.map.find(m.queries[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapMillionWords);

// 2,000 source and target words, each source word translated by a word,
// every tenth through an n-gram node with one child, every seventh by a
// two-option phrase.
void BM_TextTranslatePiece30Tokens(benchmark::State& state) {
  LookupBenchDict dict;
  const bw::EncodingTables latin = bw::Latin1EncodingTables();
  const auto* encoding =
      reinterpret_cast<const md::EncodingSegment*>(dict.Add(bw::MakeEncodingSegment(latin)));
  dict.state.src_encoding = dict.state.trg_encoding = encoding;
  const std::vector<std::string> src_words = RandomWords(2000, 1);
  const std::vector<std::string> trg_words = RandomWords(2000, 2);
  std::map<std::string, uint32_t> src, trg;
  const auto* src_segment = dict.Add(bw::MakeWordSegment(
      {.type = md::kSegSharedWordsLangB, .firstnum = 2}, latin, src_words, &src));
  const auto* trg_segment = dict.Add(bw::MakeWordSegment(
      {.type = md::kSegSharedWordsLangA, .firstnum = 2}, latin, trg_words, &trg));
  std::vector<uint32_t> src_numbers, trg_numbers;
  for (const auto& [w, n] : src) src_numbers.push_back(n);
  for (const auto& [w, n] : trg) trg_numbers.push_back(n);
  std::vector<bw::NgramNode> nodes;
  std::vector<bw::Phrase> phrases;
  std::map<uint32_t, uint32_t> targets;
  const uint32_t node_base = 3000;
  const uint32_t phrase_base = 4000;
  for (size_t i = 0; i < src_numbers.size(); ++i) {
    uint32_t target = bw::PackTarget(trg_numbers[i], i % 7);
    if (i % 10 == 0) {
      const uint32_t node = node_base + 2 * static_cast<uint32_t>(nodes.size());
      nodes.push_back({target, {{src_numbers[(i + 1) % src_numbers.size()],
                                 bw::PackTarget(trg_numbers[(i + 3) % trg_numbers.size()], 2)}}});
      target = bw::PackTarget(node, 0);
    } else if (i % 7 == 0) {
      const uint32_t phrase = phrase_base + static_cast<uint32_t>(phrases.size());
      bw::Phrase p;
      p.options = {{0, {trg_numbers[i], trg_numbers[(i + 5) % trg_numbers.size()]}},
                   {md::PackDeltaCost(30), {trg_numbers[i]}}};
      phrases.push_back(p);
      target = bw::PackTarget(phrase, 1);
    }
    targets[src_numbers[i]] = target;
  }
  const auto* ngram_segment = dict.Add(bw::MakeNgramSegment(
      {.type = md::kSegNgramsLangA, .firstnum = node_base}, 12, 23, 9, nodes, nullptr));
  const auto* phrase_segment = dict.Add(bw::MakePhraseSegment(
      {.type = md::kSegPhrasesLangA, .firstnum = phrase_base}, 12, 8, 4,
      bw::FloatCostMap({0.01f, 0.01f, 0.01f, 0, 0, 0, 0, 0}), phrases));
  dict.state.cost_map = reinterpret_cast<const md::CostMap*>(
      reinterpret_cast<const char*>(phrase_segment) + md::kCostMapOffset);
  dict.state.src_word_segments = {src_segment};
  dict.state.trg_definition_segments = {trg_segment, ngram_segment, phrase_segment};
  dict.state.translate_segments = {dict.Add(bw::MakeTranslateSegment(
      {.type = md::kSegTranslatesLangB, .firstnum = 2, .nextnum = 2002}, 23, 9, targets))};

  std::mt19937 rng(4);
  std::vector<uint32_t> sentence;
  for (int i = 0; i < 30; ++i) {
    // Mostly known words, with n-gram continuations where the node has one.
    const size_t k = rng() % src_numbers.size();
    sentence.push_back(i % 6 == 5 ? 0 : src_numbers[k]);
  }
  for (auto _ : state) {
    md::PhraseTable table;
    md::TextTranslatePiece(dict.state, sentence, &table);
    benchmark::DoNotOptimize(table.size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextTranslatePiece30Tokens);

}  // namespace

// WordPiece Encode on a model learned, at start-up, from made-up words by
// repeatedly merging the most frequent adjacent pair.
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "nlp/word_piece/word_piece_model_testing.h"
#include "nlp/word_piece/word_piece_preprocessor.h"

namespace {

constexpr char kBowUtf8[] = "\xE2\x96\x81";

const std::vector<std::string>& BenchmarkWords() {
  static const auto* words = [] {
    static const char* const kSyllables[] = {
        "ka",       "to",       "ri", "en",   "sa", "mu", "ne",
        "lo",       "ing",      "er", "tion", "st", "qu", "ph",
        "\xC3\xA9", "\xC3\xBC", "ch", "on",   "al", "de"};
    std::mt19937 rng(3);
    auto* out = new std::vector<std::string>;
    for (int i = 0; i < 5000; ++i) {
      std::string word;
      const int n = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < n; ++k)
        word += kSyllables[rng() % std::size(kSyllables)];
      if (rng() % 50 == 0)
        word += "\xE6\x9D\xB1";  // a character the model lacks
      out->push_back(word);
    }
    return out;
  }();
  return *words;
}

// Character units, then 600 merges of the most frequent pair.
std::string WordPieceBenchmarkModel() {
  WordPieceTestModel m;
  std::map<std::string, int32_t> ids;
  auto id_of = [&](const std::string& text) {
    auto [it, added] = ids.emplace(text, static_cast<int32_t>(ids.size()) + 1);
    return it->second;
  };
  std::vector<std::vector<std::string>> words;
  for (const std::string& w : BenchmarkWords()) {
    if (w.find("\xE6\x9D\xB1") != std::string::npos) continue;
    std::vector<std::string> units = {kBowUtf8};
    for (size_t i = 0; i < w.size();) {
      const size_t len = (w[i] & 0x80) == 0 ? 1 : (w[i] & 0xE0) == 0xC0 ? 2 : 3;
      units.push_back(w.substr(i, len));
      i += len;
    }
    words.push_back(units);
  }
  for (const auto& units : words) {
    for (const std::string& u : units) m.Unit(u, id_of(u));
  }
  m.Unit("\xE2\x96\x85", id_of("\xE2\x96\x85"));
  for (int merge = 0; merge < 600; ++merge) {
    std::map<std::pair<std::string, std::string>, int> counts;
    for (const auto& units : words) {
      for (size_t i = 0; i + 1 < units.size(); ++i)
        ++counts[{units[i], units[i + 1]}];
    }
    if (counts.empty()) break;
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
      if (it->second > best->second) best = it;
    }
    const auto [left, right] = best->first;
    const std::string joined = left + right;
    if (ids.count(joined)) break;
    const int32_t merged = id_of(joined);
    m.Symbol(merged, joined).Merge(ids[left], ids[right], merged);
    for (auto& units : words) {
      std::vector<std::string> next;
      for (size_t i = 0; i < units.size(); ++i) {
        if (i + 1 < units.size() && units[i] == left && units[i + 1] == right) {
          next.push_back(joined);
          ++i;
        } else {
          next.push_back(units[i]);
        }
      }
      units = std::move(next);
    }
  }
  return m.Serialized();
}

void BM_WordPieceEncode(benchmark::State& state) {
  nlp::WordPiecePreprocessor wpm;
  if (!wpm.LoadFromPbStr(WordPieceBenchmarkModel())) {
    state.SkipWithError("model did not load");
    return;
  }
  const std::vector<std::string>& words = BenchmarkWords();
  std::vector<std::string> parts;
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    parts.clear();
    const std::string& word = words[i++ % words.size()];
    benchmark::DoNotOptimize(wpm.Encode(word, &parts));
    bytes += word.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WordPieceEncode);

}  // namespace

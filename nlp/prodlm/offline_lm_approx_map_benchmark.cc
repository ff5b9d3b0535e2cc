// LookupWithBackoff of the n-gram store on a generated 3-gram model of about
// a million n-grams (Bloomier filters, 12 fingerprint bits), over windows of
// Zipfian words, beside one absl::flat_hash_map per order walked the same
// way (longest stored suffix, stopping at the first missing one). The
// bytes_per_ngram counter gives the memory of each.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/flags/flag.h"
#include "benchmark/benchmark.h"
#include "nlp/approx_map/approx_array.h"
#include "nlp/prodlm/offline_lm_approx_map.h"
#include "testing/translator_data/lm_segment_writer.h"

namespace {

constexpr uint32_t kVocab = 100000;
constexpr size_t kBigrams = 300000;
constexpr size_t kTrigrams = 600000;
// A power of two, because both timed loops wrap their index with a mask: after 65535, (65535 + 1)
// & 65535 gives 0. Another count would skip windows.
constexpr size_t kWindows = 1 << 16;

// Both benchmarks read the same instance. The plain n-gram list stays beside the segment so that
// the hash maps can be filled with the very same entries, and segment_size holds the exact byte
// count because the word vector is rounded up.
struct Model {
  std::vector<LmNGram> ngrams;
  std::vector<std::array<uint32_t, 3>> windows;
  std::vector<uint64_t> segment;  // 8-aligned
  uint64_t segment_size = 0;
};

// Built on the first call and kept for the whole process, so generation stays out of the timed
// loops. The fixed seed makes repeated runs work on the same data.
const Model& CachedModel() {
  static const Model* model = [] {
    auto* m = new Model;
    std::mt19937_64 rng(66);
    std::vector<double> weights(kVocab);
    // Weights fall as 1 / (r + 1): word 0 is drawn twice as often as word 1 and 100 times as often
    // as word 99.
    for (uint32_t r = 0; r < kVocab; ++r) weights[r] = 1.0 / (r + 1);
    std::discrete_distribution<uint32_t> zipf(weights.begin(), weights.end());
    std::uniform_int_distribution<uint32_t> code(0, 255);
    // Each word gets a unigram, so a window always matches at order 1 at least.
    for (uint32_t w = 0; w < kVocab; ++w) m->ngrams.push_back({{w}, code(rng)});
    absl::flat_hash_set<uint64_t> bigrams;
    std::vector<std::array<uint32_t, 2>> bigram_list;
    // Counts distinct bigrams, not draws: a repeated pair fails the insert and is drawn again. The
    // key holds u in the high 32 bits, and u must be widened before the shift.
    while (bigrams.size() < kBigrams) {
      const uint32_t u = zipf(rng), w = zipf(rng);
      if (bigrams.insert(uint64_t{u} << 32 | w).second) {
        bigram_list.push_back({u, w});
        m->ngrams.push_back({{u, w}, code(rng)});
      }
    }
    absl::flat_hash_set<std::array<uint32_t, 3>> trigrams;
    std::uniform_int_distribution<size_t> pick(0, bigram_list.size() - 1);
    while (trigrams.size() < kTrigrams) {
      // Each trigram puts a word in front of a stored bigram, so its suffix u w is stored too.
      // Without that, a walk that stops at the first missing order could not reach it.
      const auto& [u, w] = bigram_list[pick(rng)];
      const std::array<uint32_t, 3> t = {zipf(rng), u, w};
      if (trigrams.insert(t).second) m->ngrams.push_back({{t[0], t[1], t[2]}, code(rng)});
    }
    // Windows are drawn on their own, not from the stored n-grams, so the walks end at different
    // orders.
    for (size_t i = 0; i < kWindows; ++i) m->windows.push_back({zipf(rng), zipf(rng), zipf(rng)});

    LmSegmentSpec spec;
    spec.metadata = QuantizedLmMetadata(3);
    spec.map.table_type = 0;
    spec.map.bloomier_subtype = 2;
    spec.map.fingerprint_bits = 12;
    spec.map.ngrams = m->ngrams;
    // The 8 given here must match the 8 passed to the OfflineLMApproxMap constructor below.
    const std::string bytes = MakeLmSegment(spec, 8);
    // Always enough words, with up to one spare: 17 bytes take 3 words, and so do 16.
    m->segment.resize(bytes.size() / 8 + 1);
    std::memcpy(m->segment.data(), bytes.data(), bytes.size());
    m->segment_size = bytes.size();
    return m;
  }();
  return *model;
}

void BM_OfflineLMLookupWithBackoff(benchmark::State& state) {
  absl::SetFlag(&FLAGS_approx_map_mlock_varwidtharray, false);
  const Model& m = CachedModel();
  bool loaded = false;
  uint64_t used = 0;
  // The constructor takes a mutable pointer while the model is const. The benchmark function may
  // be entered several times, and each entry loads a new store over the same shared block.
  OfflineLMApproxMap lm(const_cast<uint64_t*>(m.segment.data()), m.segment_size, 8, &loaded,
                        &used);
  if (!loaded) {
    state.SkipWithError("model did not load");
    return;
  }
  size_t i = 0;
  int64_t found_orders = 0;
  for (auto _ : state) {
    int order = 0;
    float score = 0;
    lm.LookupWithBackoff(m.windows[i].data(), 3, &order, &score);
    benchmark::DoNotOptimize(score);
    // A miss adds 0. A Bloomier filter can take an absent n-gram for a stored one, so this mean
    // may lie slightly above that of the exact maps.
    found_orders += order;
    i = (i + 1) & (kWindows - 1);
  }
  state.counters["bytes_per_ngram"] = static_cast<double>(used) / m.ngrams.size();
  state.counters["mean_order"] = static_cast<double>(found_orders) / state.iterations();
}
BENCHMARK(BM_OfflineLMLookupWithBackoff);

void BM_FlatHashMapPerOrderBackoff(benchmark::State& state) {
  const Model& m = CachedModel();
  absl::flat_hash_map<uint32_t, uint32_t> unigrams;
  absl::flat_hash_map<uint64_t, uint32_t> bigrams;
  absl::flat_hash_map<std::array<uint32_t, 3>, uint32_t> trigrams;
  for (const LmNGram& g : m.ngrams) {
    const uint32_t v = static_cast<uint32_t>(g.value);
    if (g.ids.size() == 1) unigrams[g.ids[0]] = v;
    // The same packing as in the generator, so word order counts: 2 3 and 3 2 have different keys.
    if (g.ids.size() == 2) bigrams[uint64_t{g.ids[0]} << 32 | g.ids[1]] = v;
    if (g.ids.size() == 3) trigrams[{g.ids[0], g.ids[1], g.ids[2]}] = v;
  }
  size_t i = 0;
  int64_t found_orders = 0;
  for (auto _ : state) {
    const std::array<uint32_t, 3>& w = m.windows[i];
    int order = 0;
    uint32_t value = 0;
    // The last word of the window is looked up first and each hit adds one word on the left. The
    // nesting makes a missing order end the walk with the value of the order before it.
    if (auto a = unigrams.find(w[2]); a != unigrams.end()) {
      order = 1;
      value = a->second;
      if (auto b = bigrams.find(uint64_t{w[1]} << 32 | w[2]); b != bigrams.end()) {
        order = 2;
        value = b->second;
        if (auto c = trigrams.find(w); c != trigrams.end()) {
          order = 3;
          value = c->second;
        }
      }
    }
    benchmark::DoNotOptimize(value);
    found_orders += order;
    i = (i + 1) & (kWindows - 1);
  }
  // Capacity counts empty slots as well, so the load factor is included; the extra 1 is the
  // control byte of each slot. A unigram pair of 8 bytes thus costs 9 per slot.
  auto bytes = [](const auto& map, size_t slot) {
    return static_cast<double>(map.capacity() * (slot + 1));
  };
  state.counters["bytes_per_ngram"] =
      (bytes(unigrams, sizeof(std::pair<uint32_t, uint32_t>)) +
       bytes(bigrams, sizeof(std::pair<uint64_t, uint32_t>)) +
       bytes(trigrams, sizeof(std::pair<std::array<uint32_t, 3>, uint32_t>))) /
      m.ngrams.size();
  state.counters["mean_order"] = static_cast<double>(found_orders) / state.iterations();
}
BENCHMARK(BM_FlatHashMapPerOrderBackoff);

}  // namespace

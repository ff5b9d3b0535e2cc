// GetTransitionCost (through the one cache and its mutex) beside LookupCost
// (no cache, no lock) over a generated 2,000 x 2,000 matrix at 5 % density,
// on 1 and 4 threads. Two access patterns: pairs drawn from the whole matrix
// (the cache almost never hits) and pairs drawn from 512 recurring ones, as
// a lattice repeats the same POS pairs (the cache mostly hits).
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/cjk/ja/i18n_kenro/converter/connector.h"
#include "testing/cjk_data/kenro_data_set_writer.h"

namespace {

constexpr int kKenroMatrixSize = 2000;
constexpr size_t kKenroPairs = 1 << 14;

struct KenroConnectorBench {
  KenroConnectorBench() {
    std::mt19937 rng(86);
    tolva_testing::KenroConnectionMatrix m(kKenroMatrixSize, 1);
    std::bernoulli_distribution stored(0.05);
    for (int r = 0; r < kKenroMatrixSize; ++r) {
      m.default_costs[r] = rng() % 10000;
      for (int c = 0; c < kKenroMatrixSize; ++c) {
        if (stored(rng)) m.values[r][c] = rng() % 10000;
      }
    }
    image = std::make_unique<tolva_testing::AlignedBytes>(
        tolva_testing::KenroConnectionMatrixImage(m));
    connector = i18n_kenro::Connector::Create(image->view().data(), image->view().size(), 1024);
    std::uniform_int_distribution<int> id(0, kKenroMatrixSize - 1);
    std::vector<std::pair<uint16_t, uint16_t>> recurring;
    for (int i = 0; i < 512; ++i) recurring.emplace_back(id(rng), id(rng));
    for (size_t i = 0; i < kKenroPairs; ++i) {
      spread.emplace_back(id(rng), id(rng));
      repeated.push_back(recurring[rng() % recurring.size()]);
    }
  }

  std::unique_ptr<tolva_testing::AlignedBytes> image;
  std::unique_ptr<i18n_kenro::Connector> connector;
  std::vector<std::pair<uint16_t, uint16_t>> spread;
  std::vector<std::pair<uint16_t, uint16_t>> repeated;
};

const KenroConnectorBench& KenroConnectorData() {
  static const KenroConnectorBench* data = new KenroConnectorBench;
  return *data;
}

template <bool kCached>
void KenroConnectorCost(benchmark::State& state,
                        const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  const i18n_kenro::Connector& c = *KenroConnectorData().connector;
  // Threads start at different places, as separate parses would.
  size_t i = state.thread_index() * (kKenroPairs / 4);
  for (auto _ : state) {
    const auto& [rid, lid] = pairs[i++ % kKenroPairs];
    benchmark::DoNotOptimize(kCached ? c.GetTransitionCost(rid, lid) : c.LookupCost(rid, lid));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_KenroGetTransitionCostSpread(benchmark::State& state) {
  KenroConnectorCost<true>(state, KenroConnectorData().spread);
}
void BM_KenroLookupCostSpread(benchmark::State& state) {
  KenroConnectorCost<false>(state, KenroConnectorData().spread);
}
void BM_KenroGetTransitionCostRepeated(benchmark::State& state) {
  KenroConnectorCost<true>(state, KenroConnectorData().repeated);
}
void BM_KenroLookupCostRepeated(benchmark::State& state) {
  KenroConnectorCost<false>(state, KenroConnectorData().repeated);
}

// Built before the timed threads start.
void KenroConnectorSetUp(const benchmark::State&) { KenroConnectorData(); }

BENCHMARK(BM_KenroGetTransitionCostSpread)->Setup(KenroConnectorSetUp)->Threads(1)->Threads(4);
BENCHMARK(BM_KenroLookupCostSpread)->Setup(KenroConnectorSetUp)->Threads(1)->Threads(4);
BENCHMARK(BM_KenroGetTransitionCostRepeated)->Setup(KenroConnectorSetUp)->Threads(1)->Threads(4);
BENCHMARK(BM_KenroLookupCostRepeated)->Setup(KenroConnectorSetUp)->Threads(1)->Threads(4);

}  // namespace

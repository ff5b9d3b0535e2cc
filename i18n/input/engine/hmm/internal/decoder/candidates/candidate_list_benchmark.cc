// FillCandidateList over a state lattice of 20 vertices with 32 states
// ending at each (half of them from vertex 0, so they become candidates of
// the whole range, the rest over the last one to three vertices) and 5
// Viterbi paths over the whole input, with the message's default settings.
// Baseline: std::stable_sort of the candidates that fill leaves, shuffled,
// by ranking score alone. The counter candidates is the list's size.
#include <stdint.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list_testing.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/inputs/random_words.h"

namespace {

namespace hmm = i18n_input::engine::hmm;

constexpr int kCandBenchVertices = 20;
constexpr int kCandBenchStatesPerVertex = 32;
constexpr int kCandBenchPaths = 5;

hmm::CandidateListFixture& CandidateListBench() {
  static hmm::CandidateListFixture* fixture = [] {
    std::mt19937 rng(2027);
    auto* f = new hmm::CandidateListFixture(
        tolva_testing::RandomWord(&rng, kCandBenchVertices, kCandBenchVertices), {},
        kCandBenchStatesPerVertex);
    // path_ids[p][v - 1]: the state of path p over (v - 1, v).
    std::vector<std::vector<uint64_t>> path_ids(kCandBenchPaths);
    uint64_t id = 1;
    for (int v = 1; v <= kCandBenchVertices; ++v) {
      for (int k = 0; k < kCandBenchStatesPerVertex; ++k, ++id) {
        int start = k % 2 == 0 ? 0 : std::max(0, v - 1 - static_cast<int>(rng() % 3));
        if (k < 2 * kCandBenchPaths && k % 2 == 1) {
          start = v - 1;
          path_ids[k / 2].push_back(id);
        }
        f->AddState({.id = id,
                     .start = static_cast<int16_t>(start),
                     .end = static_cast<int16_t>(v),
                     .word = tolva_testing::RandomWord(&rng, 1, 4),
                     .path_score = -static_cast<float>(rng() % 2000) / 100.0f,
                     .channel_score = -1,
                     .word_score = -static_cast<float>(rng() % 1000) / 100.0f});
      }
    }
    for (int p = 0; p < kCandBenchPaths; ++p) {
      f->AddPath(kCandBenchVertices, -static_cast<float>(20 + p), path_ids[p]);
    }
    f->list().ResetDecoderSetting(hmm::proto::DecoderSetting());
    CHECK(f->list().FillCandidateList(hmm::CandidateList::Range(0, kCandBenchVertices)));
    return f;
  }();
  return *fixture;
}

void BM_FillCandidateList(benchmark::State& state) {
  hmm::CandidateList& list = CandidateListBench().list();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        list.FillCandidateList(hmm::CandidateList::Range(0, kCandBenchVertices)));
  }
  state.counters["candidates"] = list.GetCandidateCount();
}
BENCHMARK(BM_FillCandidateList)->Unit(benchmark::kMicrosecond);

void BM_StableSortCandidatesByScore(benchmark::State& state) {
  std::vector<hmm::Candidate> shuffled = CandidateListBench().list().candidates();
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::vector<hmm::Candidate> candidates;
  for (auto _ : state) {
    state.PauseTiming();
    candidates = shuffled;
    state.ResumeTiming();
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const hmm::Candidate& a, const hmm::Candidate& b) {
                       return a.ranking_score() > b.ranking_score();
                     });
    benchmark::DoNotOptimize(candidates.data());
  }
  state.counters["candidates"] = static_cast<double>(shuffled.size());
}
BENCHMARK(BM_StableSortCandidatesByScore)->Unit(benchmark::kMicrosecond);

}  // namespace

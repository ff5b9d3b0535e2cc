// One decoding pass of the Viterbi search: 30 vertices, 20 states ending at
// each (spanning one to four vertices), nbest 5, beam 20, through a delegate
// that scores a state by its own score. The argument is the n-gram order.
#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"

namespace {

using i18n_input::engine::lib::viterbi::NGram;
using i18n_input::engine::lib::viterbi::Path;
using i18n_input::engine::lib::viterbi::ViterbiDecoder;
using i18n_input::engine::lib::viterbi::ViterbiDecoderDelegate;
using i18n_input::engine::lib::viterbi::ViterbiDecoderOptions;

// The decoder is handed the address of each state, so the vector that holds them must stay alive
// and unresized while decoding.
struct BenchState {
  int start = 0;
  int end = 0;
  float score = 0;
};

class OwnScore : public ViterbiDecoderDelegate<BenchState> {
 public:
  explicit OwnScore(int order) : order_(order) {}
  float GetHmmScore(const NGram<BenchState>& ngram, uint64_t*, uint64_t*) override {
    return ngram.node->state->score;
  }
  int GetBeamWidth(int) override { return 20; }
  bool PrecheckNGram(const NGram<BenchState>&) override { return true; }
  uint64_t SentenceStartHistory() override { return 0; }
  bool IsHistorySupported() override { return false; }
  int GetNgramOrder() override { return order_; }
  bool IsFinalState(const BenchState*) override { return false; }

 private:
  int order_;
};

// The seed is fixed, so repeated runs decode the same states. They come in ascending order of end,
// which the decoder needs: a state that starts at a vertex closes it to later additions.
std::vector<BenchState> States() {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> span(1, 4);
  std::uniform_real_distribution<float> score(-12.0f, -0.5f);
  std::vector<BenchState> states;
  for (int end = 1; end <= 30; ++end) {
    for (int i = 0; i < 20; ++i) {
      // Spans are cut at vertex 0: end 2 with a span of 4 gives start 0. As a span is at least 1,
      // start stays below end.
      const int start = std::max(0, end - span(rng));
      states.push_back({start, end, score(rng)});
    }
  }
  return states;
}

void BM_ViterbiAddState(benchmark::State& state) {
  const std::vector<BenchState> states = States();
  OwnScore delegate(state.range(0));
  ViterbiDecoder<BenchState> decoder;
  ViterbiDecoderOptions options;
  options.nbest = 5;
  decoder.Initialize(options, &delegate);
  std::vector<Path<BenchState>> paths;
  for (auto _ : state) {
    // Without the reset, a second pass would add its states to tables closed by the first, where
    // they are dropped.
    decoder.ResetFrom(0);
    for (const BenchState& s : states) decoder.AddState(s.start, s.end, &s);
    decoder.FinishAddState(30);
    decoder.GetBestPaths(30, &paths);
    benchmark::DoNotOptimize(paths.data());
  }
  // One item is one added state, 600 a pass (30 vertices by 20).
  state.SetItemsProcessed(state.iterations() * states.size());
}

BENCHMARK(BM_ViterbiAddState)->Arg(2)->Arg(3);

}  // namespace

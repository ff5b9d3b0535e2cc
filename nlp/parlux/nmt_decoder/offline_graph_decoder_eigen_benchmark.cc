// One decoder step (Predict) of the legacy graph decoder at the sizes of a
// real model: N 256, Vs = Vt 8000, a batch of 8 sentences of 20 ids.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "nlp/parlux/nmt_decoder/eight_bit_gemm.h"
#include "nlp/parlux/nmt_decoder/offline_decoder_specs.h"
#include "nlp/parlux/nmt_decoder/offline_graph_decoder_eigen.h"
#include "testing/translator_data/nmt_graph_writer.h"

namespace {

using kestrin_nmt::OfflineGraphDecoderEigen;

// Times Predict alone: the graph, the decoder, the state and Init are set up before the timed
// loop.
void BM_Predict(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int vt = static_cast<int>(state.range(1));
  const int batch = static_cast<int>(state.range(2));
  const int src_len = 20;
  // Static, since the benchmark library may call this function several times while it settles the
  // iteration count; the graph is built once, with the sizes of the first call.
  static const std::string* blob = nullptr;
  static std::unique_ptr<OfflineGraphDecoderEigen>* decoder = nullptr;
  if (decoder == nullptr) {
    // Kept on the heap because the spec takes a bare pointer to these bytes.
    blob = new std::string(tolva_testing::MakeNmtGraph(
        tolva_testing::RandomNmtGraphFloats(n, vt, vt, 1, 0.1f)));
    kestrin_nmt::OfflineGraphDecoderSpec spec;
    spec.graph_data = blob->data();
    spec.graph_data_size = blob->size();
    spec.num_lstms = 2;
    spec.num_nodes = n;
    spec.src_vocab_size = vt;
    spec.trg_vocab_size = vt;
    auto created = OfflineGraphDecoderEigen::Create(spec);
    if (!created.ok()) {
      state.SkipWithError(std::string(created.status().message()).c_str());
      return;
    }
    decoder = new std::unique_ptr<OfflineGraphDecoderEigen>(std::move(*created));
  }
  const int64_t nodes = n, b = batch;
  // For {256, 8000, 8} the three sizes are 4 * 256 * 8 = 8192, 8 * max(1024, 8000) = 64000 and 8 *
  // max(2048, 258 * 21 = 5418, 8000) = 64000.
  OfflineGraphDecoderEigen::State graph_state(
      src_len, batch, n, 2, 4 * nodes * b, b * std::max<int64_t>(4 * nodes, vt),
      b * std::max<int64_t>({8 * nodes, (nodes + 2) * (src_len + 1), vt}));
  std::vector<std::vector<int>> srcs(batch);
  for (int s = 0; s < batch; ++s) {
    // The largest id is 7 * 31 + 19 * 7 = 350, well inside a table of 8000 rows.
    for (int t = 0; t < src_len; ++t) srcs[s].push_back((s * 31 + t * 7) % vt);
  }
  (*decoder)->Init(srcs, &graph_state);
  std::vector<int> last(batch, 1);
  for (auto _ : state) {
    (*decoder)->Predict(last, &graph_state);
    // Feeding the best ids back makes a step depend on the one before it, as in a greedy search.
    last = graph_state.predict_prob_argmax;
    benchmark::DoNotOptimize(last.data());
  }
  state.SetLabel(nlp::nmt::EightBitGemmPathName(nlp::nmt::SelectedEightBitGemmPath()));
}

BENCHMARK(BM_Predict)->Args({256, 8000, 8})->Unit(benchmark::kMicrosecond);

}  // namespace

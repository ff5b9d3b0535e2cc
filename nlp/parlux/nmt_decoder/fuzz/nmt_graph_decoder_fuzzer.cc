// The legacy decoder's graph blob. The first three bytes are N, Vs and Vt;
// the rest is the blob. A blob that builds a decoder encodes a batch and
// runs steps whose outputs stay inside the target vocabulary and the
// sources.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "nlp/parlux/nmt_decoder/offline_decoder_specs.h"
#include "nlp/parlux/nmt_decoder/offline_graph_decoder_eigen.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(nmt_graph_decoder_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  kestrin_nmt::OfflineGraphDecoderSpec spec;
  spec.num_lstms = 2;
  spec.num_nodes = in.Byte();
  spec.src_vocab_size = in.Byte();
  spec.trg_vocab_size = in.Byte();
  // A copy of its own, so that reads past the end are caught.
  const std::string blob(in.Rest());
  spec.graph_data = blob.data();
  spec.graph_data_size = blob.size();
  absl::StatusOr<std::unique_ptr<kestrin_nmt::OfflineGraphDecoderEigen>> decoder =
      kestrin_nmt::OfflineGraphDecoderEigen::Create(spec);
  if (!decoder.ok()) {
    FUZZ_CHECK(!decoder.status().message().empty());
    return 0;
  }
  const kestrin_nmt::OfflineGraphDecoderEigen& d = **decoder;
  const int64_t n = d.num_nodes(), vs = d.src_vocab_size(), vt = d.trg_vocab_size();
  const std::vector<std::vector<int>> srcs = {{0, static_cast<int>(vs - 1), 0},
                                              {static_cast<int>(vs / 2)}};
  const int batch = 2, src_len = 3;
  kestrin_nmt::OfflineGraphDecoderEigen::State state(
      src_len, batch, d.num_nodes(), 2, 4 * n * batch, batch * std::max(4 * n, vt),
      batch * std::max({8 * n, (n + 2) * (src_len + 1), vt}));
  d.Init(srcs, &state);
  std::vector<int> last = {0, static_cast<int>(vt - 1)};
  for (int step = 0; step < 3; ++step) {
    d.Predict(last, &state);
    for (int b = 0; b < batch; ++b) {
      FUZZ_CHECK(state.predict_prob_argmax[b] >= 0 && state.predict_prob_argmax[b] < vt);
      FUZZ_CHECK(state.atten_prob_argmax[b] >= 0 && state.atten_prob_argmax[b] < src_len);
    }
    FUZZ_CHECK(state.atten_prob_argmax[1] == 0) << "attention on a padded position";
    last = state.predict_prob_argmax;
  }
  return 0;
}

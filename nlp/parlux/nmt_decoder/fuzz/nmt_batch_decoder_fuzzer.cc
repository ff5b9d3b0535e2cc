// The legacy decoder as a package configures it: a field with the
// serialized options, fields with the source and target vocabularies (an
// empty target shares the source), and the graph blob as the rest. A
// decoder that builds gives every sentence one output at its place, with
// one attention row per source word and the end marker.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "nlp/parlux/decode_out.h"
#include "nlp/parlux/nmt_decoder/nmt_decoder_options.pb.h"
#include "nlp/parlux/nmt_decoder/offline_batch_decoder_eigen.h"
#include "nlp/parlux/nmt_decoder/offline_decoder_specs.h"
#include "nlp/parlux/nmt_decoder/offline_greedy_decoder_eigen.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(nmt_batch_decoder_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string options_bytes = in.Field();
  const std::string src_vocab = in.Field();
  const std::string trg_vocab = in.Field();
  const std::string blob(in.Rest());
  nlp::NMTDecoderOptions options;
  if (!options.ParseFromString(options_bytes)) return 0;
  kestrin_nmt::OfflineBatchDecoderSpec spec(options);
  spec.greedy_spec.graph_spec.graph_data = blob.data();
  spec.greedy_spec.graph_spec.graph_data_size = blob.size();
  spec.greedy_spec.src_vocab_data = src_vocab.data();
  spec.greedy_spec.src_vocab_size = src_vocab.size();
  if (!trg_vocab.empty()) {
    spec.greedy_spec.trg_vocab_data = trg_vocab.data();
    spec.greedy_spec.trg_vocab_size = trg_vocab.size();
  }
  absl::StatusOr<std::unique_ptr<kestrin_nmt::OfflineBatchDecoderEigen>> decoder =
      kestrin_nmt::OfflineBatchDecoderEigen::Create(spec);
  if (!decoder.ok()) {
    FUZZ_CHECK(!decoder.status().message().empty());
    return 0;
  }
  // A large length factor is a long search, not a fault: keep runs short.
  if (!(spec.greedy_spec.max_length_factor <= 4.0f)) return 0;
  const std::vector<std::string> inputs = {"a b c", "", "</s>", "zz a \t b </s>", "c"};
  std::vector<std::unique_ptr<parlux::DecodeOut>> outputs;
  (*decoder)->Decode(inputs, nullptr, &outputs);
  FUZZ_CHECK(outputs.size() == inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    FUZZ_CHECK(outputs[i] != nullptr) << "no output for input " << i;
    const size_t rows = kestrin_nmt::OfflineGreedyDecoderEigen::ToWords(inputs[i]).size();
    FUZZ_CHECK(outputs[i]->align_prob.size() == rows);
    for (const std::vector<float>& row : outputs[i]->align_prob) {
      FUZZ_CHECK(row.size() == outputs[i]->tokens.size());
    }
  }
  (*decoder)->Decode({inputs[0]}, nullptr, &outputs);
  FUZZ_CHECK(outputs.size() == 1 && outputs[0] != nullptr);
  return 0;
}

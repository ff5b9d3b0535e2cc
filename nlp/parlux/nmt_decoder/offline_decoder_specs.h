// The three settings structs of the legacy recurrent decoder, built from the
// package's nlp::NMTDecoderOptions: the graph (network shape and weight
// blob), the greedy search (plus vocabularies and output-length factor) and
// the batch decoder (plus length bucketing). Construction only copies
// numbers; the caller then points the data members at package bytes and the
// decoders' factories check everything.
//
//   nlp::NMTDecoderOptions options;
//   if (!options.ParseFromArray(segment.data(), segment.size())) ...;
//   kestrin_nmt::OfflineBatchDecoderSpec spec(options);
//   spec.greedy_spec.graph_spec.graph_data = graph.data();
//   spec.greedy_spec.graph_spec.graph_data_size = graph.size();
//   spec.greedy_spec.src_vocab_data = src_vocab.data();
//   spec.greedy_spec.src_vocab_size = src_vocab.size();
//   ASSIGN_OR_RETURN(auto decoder, kestrin_nmt::OfflineBatchDecoderEigen::Create(spec));
//
// The structures own nothing. The graph blob must outlive every decoder
// built from it; vocabulary bytes are copied while the decoder is built.
#ifndef NLP_PARLUX_NMT_DECODER_OFFLINE_DECODER_SPECS_H_
#define NLP_PARLUX_NMT_DECODER_OFFLINE_DECODER_SPECS_H_

#include <cstdint>

namespace nlp {
class NMTDecoderOptions;
}  // namespace nlp

namespace kestrin_nmt {

struct OfflineGraphDecoderSpec {
  OfflineGraphDecoderSpec() = default;
  // Copies fields 4 to 7; the data stays unset.
  explicit OfflineGraphDecoderSpec(const nlp::NMTDecoderOptions& options);

  const void* graph_data = nullptr;
  uint64_t graph_data_size = 0;
  // LSTM layers of the encoder and of the decoder.
  int32_t num_lstms = 0;
  // Width of every layer, embedding and attention vector.
  int32_t num_nodes = 0;
  // Rows of the source and target embedding tables.
  int32_t src_vocab_size = 0;
  int32_t trg_vocab_size = 0;
};

struct OfflineGreedyDecoderSpec {
  OfflineGreedyDecoderSpec() = default;
  // The graph settings from the same options, and field 8.
  explicit OfflineGreedyDecoderSpec(const nlp::NMTDecoderOptions& options);

  OfflineGraphDecoderSpec graph_spec;
  // Vocabulary texts and their byte lengths; a null target vocabulary with
  // size 0 shares the source one.
  const void* src_vocab_data = nullptr;
  uint64_t src_vocab_size = 0;
  const void* trg_vocab_data = nullptr;
  uint64_t trg_vocab_size = 0;
  // Output steps allowed per source id of the longest sentence.
  float max_length_factor = 2.0f;
};

struct OfflineBatchDecoderSpec {
  OfflineBatchDecoderSpec() = default;
  // The greedy settings from the same options, and fields 9 to 12.
  explicit OfflineBatchDecoderSpec(const nlp::NMTDecoderOptions& options);

  OfflineGreedyDecoderSpec greedy_spec;
  int32_t num_buckets = 0;
  // Length in words at which the second bucket starts.
  int32_t min_length = 0;
  // Width of one bucket on the natural-log scale of the length.
  float log_length_factor = 0.0f;
  // Sentences per batch of a bucket; 0 or less puts a bucket in one batch.
  int32_t max_batch_size = 0;
};

}  // namespace kestrin_nmt

#endif  // NLP_PARLUX_NMT_DECODER_OFFLINE_DECODER_SPECS_H_

/*
 * Copies the numeric decoder options into nested specs: the batch constructor passes the same
 * options to the greedy one, which passes them to the graph one. Data pointers keep their null
 * defaults.
 */
#include "nlp/parlux/nmt_decoder/offline_decoder_specs.h"

#include "nlp/parlux/nmt_decoder/nmt_decoder_options.pb.h"

namespace kestrin_nmt {

OfflineGraphDecoderSpec::OfflineGraphDecoderSpec(const nlp::NMTDecoderOptions& options)
    : num_lstms(options.num_lstms()),
      num_nodes(options.num_nodes()),
      src_vocab_size(options.src_vocab_size()),
      trg_vocab_size(options.trg_vocab_size()) {}

// The vocabulary sizes in the options are row counts and go to graph_spec; the same-named fields
// here are byte lengths and stay 0.
OfflineGreedyDecoderSpec::OfflineGreedyDecoderSpec(const nlp::NMTDecoderOptions& options)
    : graph_spec(options), max_length_factor(options.max_length_factor()) {}

OfflineBatchDecoderSpec::OfflineBatchDecoderSpec(const nlp::NMTDecoderOptions& options)
    : greedy_spec(options),
      num_buckets(options.num_buckets()),
      min_length(options.min_length()),
      log_length_factor(options.log_length_factor()),
      max_batch_size(options.max_batch_size()) {}

}  // namespace kestrin_nmt

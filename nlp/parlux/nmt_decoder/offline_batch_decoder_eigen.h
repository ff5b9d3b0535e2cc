// OfflineBatchDecoderEigen: the legacy recurrent decoder as the translation
// front end uses it. Sentences (WordPiece tokens separated by spaces) are
// sorted into length buckets and batches, each batch is decoded greedily,
// on a thread pool when one is given, and every sentence gets its output
// tokens and attention back at its own position.
//
//   kestrin_nmt::OfflineBatchDecoderSpec spec(options);   // then set the data
//   ASSIGN_OR_RETURN(std::unique_ptr<OfflineBatchDecoderEigen> decoder,
//                    OfflineBatchDecoderEigen::Create(spec));
//   std::vector<std::unique_ptr<parlux::DecodeOut>> outputs;
//   decoder->Decode(sentences, /*pool=*/nullptr, &outputs);
//
// The decoder is immutable and references the graph blob of its
// settings, which must outlive it. Decode may run on several threads
// at once, each with its own outputs.
#ifndef NLP_PARLUX_NMT_DECODER_OFFLINE_BATCH_DECODER_EIGEN_H_
#define NLP_PARLUX_NMT_DECODER_OFFLINE_BATCH_DECODER_EIGEN_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "nlp/parlux/decode_out.h"
#include "nlp/parlux/nmt_decoder/offline_decoder_specs.h"

class ThreadPool;

namespace kestrin_nmt {

class OfflineGreedyDecoderEigen;

class OfflineBatchDecoderEigen {
 public:
  using DecodeOut = parlux::DecodeOut;

  // Sentences decoded together: their word lists (model order) and their
  // positions in the list given to Decode.
  struct Batch {
    std::vector<std::vector<std::string>> inputs;
    std::vector<int> indices;
  };

  // Checks the bucketing values ("spec_.num_buckets > 0", "spec_.min_length
  // > 1", "spec_.log_length_factor > 0.0", in that order) and builds the
  // greedy decoder; the first failure is returned (INVALID_ARGUMENT with the
  // condition's text, or the graph's or vocabulary's error).
  static absl::StatusOr<std::unique_ptr<OfflineBatchDecoderEigen>> Create(
      const OfflineBatchDecoderSpec& spec);

  OfflineBatchDecoderEigen(const OfflineBatchDecoderEigen&) = delete;
  OfflineBatchDecoderEigen& operator=(const OfflineBatchDecoderEigen&) = delete;
  ~OfflineBatchDecoderEigen();

  // The bucket of a sentence of `length` words: 0 below min_length, else
  // floor(ln(length / min_length) / log_length_factor) + 1, at most
  // num_buckets - 1.
  int CalculateBatchIdx(int length) const;

  // One list of batches per bucket, and the number of batches. A bucket's
  // batch is closed after max_batch_size sentences (never when it is 0 or
  // less).
  void GenerateBatches(absl::Span<const std::string> inputs,
                       std::vector<std::vector<Batch>>* batches, int* num_batches) const;

  // Decodes one batch into its entries of `outputs`.
  void DoOneBatch(const Batch& batch_info, std::vector<std::unique_ptr<DecodeOut>>* outputs) const;

  // Fills `outputs` with one DecodeOut per input, in input order. With a
  // started `pool` the batches run on its workers while the caller waits.
  void Decode(const std::vector<std::string>& inputs, ThreadPool* pool,
              std::vector<std::unique_ptr<DecodeOut>>* outputs) const;

 private:
  struct Spec {
    int32_t num_buckets = 0;
    int32_t min_length = 0;
    float log_length_factor = 0.0f;
    int32_t max_batch_size = 0;
  };

  OfflineBatchDecoderEigen();

  std::unique_ptr<OfflineGreedyDecoderEigen> greedy_decoder_;
  Spec spec_;
};

}  // namespace kestrin_nmt

#endif  // NLP_PARLUX_NMT_DECODER_OFFLINE_BATCH_DECODER_EIGEN_H_

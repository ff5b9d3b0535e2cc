/*
 * Turns a list of sentences into decoded outputs by grouping sentences of similar length and
 * handing each group to the greedy decoder. Decode asks GenerateBatches for the groups, which
 * places each sentence with CalculateBatchIdx, and DoOneBatch then writes results back through the
 * indices saved in the batch. A lone sentence skips the grouping. Nothing here changes the decoder
 * after Create, so the batches of one call can run on several workers, provided `outputs` has its
 * full size before the first one starts.
 */
#include "nlp/parlux/nmt_decoder/offline_batch_decoder_eigen.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/blocking_counter.h"
#include "nlp/parlux/nmt_decoder/offline_greedy_decoder_eigen.h"
#include "thread/thread_pool.h"

namespace kestrin_nmt {
namespace {

absl::Status BatchSpecError(absl::string_view text) {
  return absl::InvalidArgumentError(absl::StrCat("Invalid NMT decoder specification: ", text));
}

}  // namespace

// Defined here, where OfflineGreedyDecoderEigen is complete; the header only declares it, and
// destroying the unique_ptr needs the full type.
OfflineBatchDecoderEigen::OfflineBatchDecoderEigen() = default;
OfflineBatchDecoderEigen::~OfflineBatchDecoderEigen() = default;

absl::StatusOr<std::unique_ptr<OfflineBatchDecoderEigen>> OfflineBatchDecoderEigen::Create(
    const OfflineBatchDecoderSpec& spec) {
  std::unique_ptr<OfflineBatchDecoderEigen> decoder(new OfflineBatchDecoderEigen());
  Spec& spec_ = decoder->spec_;
  spec_.num_buckets = spec.num_buckets;
  spec_.min_length = spec.min_length;
  spec_.log_length_factor = spec.log_length_factor;
  spec_.max_batch_size = spec.max_batch_size;
  // The conditions are written as negated comparisons so that a NaN length factor is refused too.
  // max_batch_size has no check because 0 and negative values mean no limit.
  if (!(spec_.num_buckets > 0)) return BatchSpecError("spec_.num_buckets > 0");
  if (!(spec_.min_length > 1)) return BatchSpecError("spec_.min_length > 1");
  if (!(spec_.log_length_factor > 0.0)) return BatchSpecError("spec_.log_length_factor > 0.0");
  absl::StatusOr<std::unique_ptr<OfflineGreedyDecoderEigen>> greedy =
      OfflineGreedyDecoderEigen::Create(spec.greedy_spec);
  if (!greedy.ok()) return greedy.status();
  decoder->greedy_decoder_ = std::move(*greedy);
  return decoder;
}

// With min_length 4, factor 1 and 4 buckets, length 11 gives ln(2.75) = 1.01, floor 1, bucket 2;
// length 1000 gives 6 and is capped to 3.
int OfflineBatchDecoderEigen::CalculateBatchIdx(int length) const {
  const float x = static_cast<float>(length) / static_cast<float>(spec_.min_length);
  if (x < 1.0f) return 0;
  const int last = spec_.num_buckets - 1;
  // Capped before the conversion: a tiny factor gives a huge quotient.
  const float bucket = std::floor(std::log(x) / spec_.log_length_factor) + 1.0f;
  // Also covers a single bucket: `last` is then 0 and each length lands in bucket 0.
  if (!(bucket < static_cast<float>(last))) return last;
  return static_cast<int>(bucket);
}

void OfflineBatchDecoderEigen::GenerateBatches(absl::Span<const std::string> inputs,
                                               std::vector<std::vector<Batch>>* batches,
                                               int* num_batches) const {
  CHECK(batches != nullptr);
  batches->clear();
  batches->resize(spec_.num_buckets);
  CHECK(num_batches != nullptr);
  *num_batches = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::vector<std::string> words = OfflineGreedyDecoderEigen::ToWords(inputs[i]);
    // The length includes the end marker that ToWords appends, so "a b c" counts as 4.
    std::vector<Batch>& bucket = (*batches)[CalculateBatchIdx(static_cast<int>(words.size()))];
    // A stored batch holds at least one sentence, so a limit of 0 never matches; a negative limit
    // converts to a huge unsigned value and is not reached either.
    if (bucket.empty() || bucket.back().inputs.size() == spec_.max_batch_size) {
      bucket.emplace_back();
      ++*num_batches;
    }
    // Both lists grow together: inputs[k] is the sentence at position indices[k] of the caller's
    // list.
    bucket.back().inputs.push_back(std::move(words));
    bucket.back().indices.push_back(static_cast<int>(i));
  }
}

void OfflineBatchDecoderEigen::DoOneBatch(const Batch& batch_info,
                                          std::vector<std::unique_ptr<DecodeOut>>* outputs) const {
  std::vector<std::unique_ptr<DecodeOut>> decode_outs;
  greedy_decoder_->Search(absl::MakeConstSpan(batch_info.inputs), &decode_outs);
  CHECK(batch_info.inputs.size() == decode_outs.size());
  for (size_t i = 0; i < decode_outs.size(); ++i) {
    const int out_idx = batch_info.indices[i];
    CHECK(out_idx < outputs->size());
    (*outputs)[out_idx] = std::move(decode_outs[i]);
  }
}

void OfflineBatchDecoderEigen::Decode(const std::vector<std::string>& inputs, ThreadPool* pool,
                                      std::vector<std::unique_ptr<DecodeOut>>* outputs) const {
  CHECK(outputs != nullptr);
  outputs->clear();
  if (inputs.empty()) return;
  if (inputs.size() == 1) {
    VLOG(1) << "Translating single input.";
    std::vector<std::unique_ptr<DecodeOut>> decode_outs;
    greedy_decoder_->Search(absl::MakeConstSpan(inputs), &decode_outs);
    CHECK(decode_outs.size() == 1);
    outputs->push_back(std::move(decode_outs[0]));
    return;
  }
  std::vector<std::vector<Batch>> batches;
  int num_batches = 0;
  GenerateBatches(inputs, &batches, &num_batches);
  // Entries start out null and are filled by the batches. Resizing later would move elements that
  // workers are writing.
  outputs->resize(inputs.size());
  if (pool == nullptr) {
    for (size_t bucket = 0; bucket < batches.size(); ++bucket) {
      for (const Batch& batch : batches[bucket]) {
        VLOG(1) << "Batch translating " << batch.inputs.size() << " sentences in bucket "
                << bucket;
        DoOneBatch(batch, outputs);
      }
    }
    return;
  }
  // Each batch writes only its own entries of `outputs`, sized above.
  absl::BlockingCounter done(num_batches);
  for (size_t bucket = 0; bucket < batches.size(); ++bucket) {
    for (const Batch& batch : batches[bucket]) {
      VLOG(1) << "Batch translating " << batch.inputs.size() << " sentences in bucket " << bucket;
      // `batch` and `done` live on this stack frame. The decrement comes last because the caller
      // may return, and destroy the batches, once the count reaches zero.
      pool->Schedule([this, &batch, outputs, &done] {
        DoOneBatch(batch, outputs);
        done.DecrementCount();
      });
    }
  }
  // The count equals the number of scheduled batches, so a pool without running workers would
  // block here forever.
  done.Wait();
}

}  // namespace kestrin_nmt

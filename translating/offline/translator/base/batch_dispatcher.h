// BatchDispatcher: files elements into batches of similar length. Each
// element goes to the first length bucket whose bound is not below its
// length (longer ones to the last bucket); a bucket that fills is dispatched
// at once, and DispatchAll adds the partly filled ones, shortest first.
//
//   BatchDispatcher<TranslateInstance*> dispatcher(spec);   // bounds checked by the caller
//   for (TranslateInstance* instance : instances) {
//     dispatcher.AddElement(instance->tokenizer_output_ids.size(), instance);
//   }
//   for (std::vector<TranslateInstance*>& batch : dispatcher.DispatchAll()) Run(batch);
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_BASE_BATCH_DISPATCHER_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_BASE_BATCH_DISPATCHER_H_

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"

namespace translating {
namespace offline {
namespace translator {
namespace base {

struct BatchDispatcherSpec {
  // Strictly increasing length bounds of the buckets.
  std::vector<int32_t> bucket_length_ub;
  // The longest length; bounds from it on give way to it.
  int32_t length_ub = 0;
  // Elements per batch.
  int32_t batch_size_ub = 0;
};

template <typename T>
class BatchDispatcher {
 public:
  // Both `length_ub` and `batch_size_ub` must be above 0 (fatal otherwise).
  explicit BatchDispatcher(const BatchDispatcherSpec& spec) : batch_size_ub_(spec.batch_size_ub) {
    CHECK_GT(spec.batch_size_ub, 0);
    CHECK_GT(spec.length_ub, 0);
    for (int32_t bound : spec.bucket_length_ub) {
      if (bound >= spec.length_ub) break;
      if (!bucket_length_ub_.empty() && bound <= bucket_length_ub_.back()) continue;
      bucket_length_ub_.push_back(bound);
    }
    bucket_length_ub_.push_back(spec.length_ub);
    live_batches_.resize(bucket_length_ub_.size());
  }

  // The bucket of an element of `length`.
  int CalculateBucketIdx(int32_t length) const {
    const int32_t clamped = std::min(length, bucket_length_ub_.back());
    return static_cast<int>(
        std::lower_bound(bucket_length_ub_.begin(), bucket_length_ub_.end(), clamped) -
        bucket_length_ub_.begin());
  }

  void AddElement(int32_t length, T element) {
    const int index = CalculateBucketIdx(length);
    std::vector<T>& live = live_batches_[index];
    live.push_back(std::move(element));
    if (static_cast<int32_t>(live.size()) < batch_size_ub_) return;
    VLOG(2) << "Dispatching batch " << index << " with length ub " << bucket_length_ub_[index];
    ready_batches_.push_back(std::move(live));
    live.clear();
  }

  // The full batches in the order they filled, then every partial one in
  // ascending bucket order; the dispatcher is left empty.
  std::vector<std::vector<T>> DispatchAll() {
    for (std::vector<T>& live : live_batches_) {
      if (live.empty()) continue;
      ready_batches_.push_back(std::move(live));
      live.clear();
    }
    return std::exchange(ready_batches_, {});
  }

  const std::vector<int32_t>& bucket_length_ub() const { return bucket_length_ub_; }

 private:
  std::vector<int32_t> bucket_length_ub_;
  const int32_t batch_size_ub_;
  std::vector<std::vector<T>> live_batches_;
  std::vector<std::vector<T>> ready_batches_;
};

}  // namespace base
}  // namespace translator
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_BASE_BATCH_DISPATCHER_H_

// Batch: a fixed-capacity batch of token-id sequences laid out for a model,
// with the padding mask and per-slot lengths the model reads beside the ids.
//
//   ASSIGN_OR_RETURN(Batch batch, Batch::Create(max_sequence_length,
//                                               max_batch_size,
//                                               /*reverse=*/true,
//                                               /*time_major=*/true));
//   if (!batch.AddSequence(tokens, ids)) ...   // full, or empty input
//   model->Run(batch, &results);
//
// With `time_major` the entry of slot b at position t sits at
// t * batch_size_ub() + b, otherwise at b * sequence_length_ub() + t. A
// sequence longer than the bound keeps its first bound - 1 ids and its last
// one, so the end token survives; with `reverse` all ids but the last are
// stored in reverse order.
#ifndef TOLVA_VANTOR_DEVICE_MT_EMBEDDED_BATCH_H_
#define TOLVA_VANTOR_DEVICE_MT_EMBEDDED_BATCH_H_

#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

class Batch {
 public:
  // The checked way to build a batch from bounds a model file gives:
  // INVALID_ARGUMENT when a bound is below 1 or the id matrix would have more
  // entries than an int can index.
  static absl::StatusOr<Batch> Create(int sequence_length_ub, int batch_size_ub,
                                      bool reverse, bool time_major);

  // Both bounds must be at least 1 (a fatal error otherwise); use Create for
  // bounds that come from outside.
  Batch(int sequence_length_ub, int batch_size_ub, bool reverse, bool time_major);

  Batch(const Batch&) = default;
  Batch& operator=(const Batch&) = default;
  Batch(Batch&&) = default;
  Batch& operator=(Batch&&) = default;

  // Adds one sequence in the next free slot. False, with nothing changed,
  // when every slot is taken or either vector is empty.
  bool AddSequence(std::vector<std::string> tokens, std::vector<int> ids);

  // Adds one sequence per non-empty line "tok tok ...\tid id ...". Stops at
  // the first line that is malformed (not exactly one tab, an id that is no
  // base-10 int32) or refused by AddSequence and returns false; sequences
  // added before it stay.
  bool AddSequencesFromText(absl::string_view text);

  int sequence_length_ub() const { return sequence_length_ub_; }
  int batch_size_ub() const { return batch_size_ub_; }
  bool reverse() const { return reverse_; }
  bool time_major() const { return time_major_; }
  // Length of the longest sequence added so far.
  int max_length() const { return max_length_; }
  int num_sequences() const { return num_sequences_; }
  // batch_size_ub() entries; empty for free slots.
  const std::vector<std::vector<std::string>>& tokens() const { return tokens_; }
  // sequence_length_ub() x batch_size_ub() entries, 0 where no token sits.
  const std::vector<int>& ids() const { return ids_; }
  // Same shape: 1 where no token sits, 0 where one does.
  const std::vector<float>& paddings() const { return paddings_; }
  // batch_size_ub() entries, 0 for free slots.
  const std::vector<int>& sequence_lengths() const { return sequence_lengths_; }

 private:
  int sequence_length_ub_;
  int batch_size_ub_;
  bool reverse_;
  bool time_major_;
  int max_length_ = 0;
  int num_sequences_ = 0;
  std::vector<std::vector<std::string>> tokens_;
  std::vector<int> ids_;
  std::vector<float> paddings_;
  std::vector<int> sequence_lengths_;
};

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_MT_EMBEDDED_BATCH_H_

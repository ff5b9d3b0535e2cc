/*
 * Fills a fixed-size matrix of token ids and the padding mask and lengths that go with it. Create
 * or the constructor allocates everything for the full bounds, and AddSequence then writes one
 * sequence into the next slot, so slots fill in order without gaps. AddSequencesFromText parses
 * lines and passes each to AddSequence. The id and padding arrays share one index formula and must
 * be written together.
 */
#include "vantor/device/mt/embedded/batch.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {
namespace {

// Entries are indexed with int arithmetic, so the matrix must fit an int.
bool BatchBoundsFit(int sequence_length_ub, int batch_size_ub) {
  // The product is taken in 64 bits; in int, 65536 x 65536 would overflow before it could be
  // compared.
  return sequence_length_ub >= 1 && batch_size_ub >= 1 &&
         static_cast<int64_t>(sequence_length_ub) * batch_size_ub <=
             std::numeric_limits<int>::max();
}

}  // namespace

absl::StatusOr<Batch> Batch::Create(int sequence_length_ub, int batch_size_ub, bool reverse,
                                    bool time_major) {
  // Must precede the constructor call, which ends the process on the same condition.
  if (!BatchBoundsFit(sequence_length_ub, batch_size_ub)) {
    return absl::InvalidArgumentError(
        absl::StrCat("Invalid batch bounds: sequence length ", sequence_length_ub,
                     ", batch size ", batch_size_ub));
  }
  return Batch(sequence_length_ub, batch_size_ub, reverse, time_major);
}

Batch::Batch(int sequence_length_ub, int batch_size_ub, bool reverse, bool time_major)
    : sequence_length_ub_(sequence_length_ub),
      batch_size_ub_(batch_size_ub),
      reverse_(reverse),
      time_major_(time_major) {
  CHECK(BatchBoundsFit(sequence_length_ub, batch_size_ub))
      << "Invalid batch bounds: sequence length " << sequence_length_ub << ", batch size "
      << batch_size_ub;
  const size_t entries = static_cast<size_t>(sequence_length_ub) * batch_size_ub;
  tokens_.resize(batch_size_ub);
  ids_.assign(entries, 0);
  // Every entry starts as padding; AddSequence clears the ones it fills.
  paddings_.assign(entries, 1.0f);
  sequence_lengths_.assign(batch_size_ub, 0);
}

bool Batch::AddSequence(std::vector<std::string> tokens, std::vector<int> ids) {
  // All refusals happen before the first write, which is what keeps a refused call free of
  // effects.
  if (num_sequences_ == batch_size_ub_ || tokens.empty() || ids.empty()) return false;
  const int slot = num_sequences_;
  // The tokens are stored as given; truncation and reversal below touch the ids alone.
  tokens_[slot] = std::move(tokens);

  if (ids.size() > static_cast<size_t>(sequence_length_ub_)) {
    // Keep the end token.
    ids[sequence_length_ub_ - 1] = ids.back();
    ids.resize(sequence_length_ub_);
  }
  const int n = static_cast<int>(ids.size());
  // Runs after truncation, so {1,2,3,9} becomes {3,2,1,9}. The ids are not empty here, so end() -
  // 1 is valid.
  if (reverse_) std::reverse(ids.begin(), ids.end() - 1);

  for (int t = 0; t < n; ++t) {
    const int index = time_major_ ? slot + batch_size_ub_ * t : sequence_length_ub_ * slot + t;
    ids_[index] = ids[t];
    paddings_[index] = 0.0f;
  }
  sequence_lengths_[slot] = n;
  max_length_ = std::max(max_length_, n);
  ++num_sequences_;
  return true;
}

bool Batch::AddSequencesFromText(absl::string_view text) {
  for (absl::string_view line : absl::StrSplit(text, '\n', absl::SkipEmpty())) {
    std::vector<absl::string_view> parts = absl::StrSplit(line, '\t');
    // Exactly one tab gives two parts. An empty part passes this test and is refused later by
    // AddSequence.
    if (parts.size() != 2) return false;
    std::vector<std::string> tokens = absl::StrSplit(parts[0], ' ', absl::SkipEmpty());
    std::vector<int> ids;
    for (absl::string_view id_text : absl::StrSplit(parts[1], ' ', absl::SkipEmpty())) {
      int id;
      if (!absl::SimpleAtoi(id_text, &id)) return false;
      ids.push_back(id);
    }
    if (!AddSequence(std::move(tokens), std::move(ids))) return false;
  }
  return true;
}

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor

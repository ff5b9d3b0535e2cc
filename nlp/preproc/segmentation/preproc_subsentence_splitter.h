// PreprocSubSentenceSplitter: a split-phase component that cuts every
// sub-segment longer than a token budget into pieces that fit. Length is
// the number of space-separated items that a tokenizer chain makes of the
// text; cuts fall at word ends, and a word that alone is too long is halved
// by characters until each part fits -- a run of a script written without
// spaces at the end of the clause nearest its middle, after punctuation --
// the parts after its first marked as continuing it
// (SplittableSegment::ContinuesWord).
//
//   PreprocSubSentenceSplitter/subsplit_en_de:max_length=128:todo="tok"
//       :epp_components="PreprocSentencePieceModel/tok:mode=annotate:model=..."
//
// Without a `todo` or model option the chain is the part of the running
// todo ("preproc_todo") after the splitter's own name, run with the running
// preprocessor's components. The flag
// --preproc_subsentence_splitter_thread_pool_size above 1 measures the
// sub-segments of one call on a pool of that many workers.
//
// Options come from package specs: a bad one makes Initialize fail with
// InvalidArgument; bad per-call options fail the call.
#ifndef TOLVA_NLP_PREPROC_SEGMENTATION_PREPROC_SUBSENTENCE_SPLITTER_H_
#define TOLVA_NLP_PREPROC_SEGMENTATION_PREPROC_SUBSENTENCE_SPLITTER_H_

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/preproc/pipeline/preproc_component.h"
#include "nlp/preproc/segments/preproc_segment.h"

ABSL_DECLARE_FLAG(int32_t, preproc_subsentence_splitter_thread_pool_size);

class ThreadPool;

namespace nlp {

class MirrelLight;

class PreprocSubSentenceSplitter : public PreprocComponent {
 public:
  PreprocSubSentenceSplitter();
  ~PreprocSubSentenceSplitter() override;

  absl::Status Initialize(absl::string_view options) override;
  absl::Status Split(const ExtendedPreprocOptions& options,
                     SplittableSegment* segment) const override;

  // Where a sub-segment is cut: the byte offsets (ascending, without 0,
  // ending at the text's length), and those of them that fall inside a word
  // too long for a part.
  struct Cuts {
    std::list<int> offsets;
    std::set<int> inside_word;
  };
  // The cuts of the sub-segment at `it`; none when it fits.
  absl::StatusOr<Cuts> SplitSegment(const MirrelLight& mirrel,
                                    const ExtendedPreprocOptions& options,
                                    SplittableSegment* segment,
                                    SplittableSegment::Iterator it) const;
  // The chain that measures: the configured todo, or the items of the
  // options' "preproc_todo" after this component's short name.
  absl::StatusOr<std::string> GetToDo(const ExtendedPreprocOptions& options) const;
  // Appends the ends of the parts of `token` (halved by characters until
  // each fits `budget`) to `cuts`, all but the token's end inside the word,
  // then sorts the offsets.
  absl::Status SplitLongToken(const MirrelLight& mirrel, const ExtendedPreprocOptions& options,
                              absl::string_view raw_text, const Token& token, int budget,
                              Cuts* cuts) const;
  // Takes words from `start` while their tokens fit `budget`, appends the
  // end of the last one taken and returns the index of the first not taken.
  absl::StatusOr<int> CombineTokensToSegment(const Segment& segment, int budget, int start,
                                             std::list<int>* offsets) const;

 private:
  // `max_length_` or the options' budget, less `cost_offset` and
  // `hopwell_offset`.
  absl::StatusOr<int> BudgetFor(const ExtendedPreprocOptions& options, int cost_offset,
                                int hopwell_offset) const;

  bool get_todo_from_options_ = true;
  bool skip_in_training_ = false;
  bool strict_ = false;
  int32_t max_length_ = INT32_MAX;
  int32_t max_length_offset_ = 0;
  int32_t predecessor_cost_offset_ = 0;
  int32_t successor_cost_offset_ = 0;
  std::string todo_;
  std::unique_ptr<MirrelLight> mirrel_;
  std::unique_ptr<ThreadPool> thread_pool_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_SEGMENTATION_PREPROC_SUBSENTENCE_SPLITTER_H_

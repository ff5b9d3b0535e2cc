// MobileSortReordering: the word-reordering model of the preprocessing
// pipeline, a WordReordering over nlp_pomar::mobile::SortReordering.
// Registered in the group "WordReordering" as "MobileSortReordering".
//
//   MobileSortReordering/reorder_mobile_sort_ende:model_data_address=<handle>:model_data_size=<n>
//
// The address names a live model block (LiveModelBlock), the size is its
// size. Bad options are InvalidArgument; a model whose contents cannot
// serve is kept (logged) and reorders nothing: every order is the identity.
#ifndef TOLVA_NLP_PREPROC_WORD_REORDERING_MOBILE_SORT_REORDERING_H_
#define TOLVA_NLP_PREPROC_WORD_REORDERING_MOBILE_SORT_REORDERING_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/pomar/components/reordering/sort/mobile/sort_reordering.h"
#include "nlp/preproc/word_reordering/word_reordering.h"

namespace nlp {

class MobileSortReordering : public WordReordering {
 public:
  MobileSortReordering();
  ~MobileSortReordering() override;

  absl::Status Initialize(absl::string_view options) override;
  bool SupportsNbest() const override { return false; }
  std::string Reorder(int nbest, AnnotatableSegment* segment,
                      std::vector<std::vector<int>>* orders,
                      std::vector<double>* scores) const override;

  // Null before a successful Initialize.
  const nlp_pomar::mobile::SortReordering* sort_reordering() const {
    return sort_reordering_.get();
  }

 private:
  std::unique_ptr<nlp_pomar::mobile::SortReordering> sort_reordering_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_WORD_REORDERING_MOBILE_SORT_REORDERING_H_

// FixedOrderReordering: a word-reordering model for tests, registered as
// "FixedOrderReordering", that answers every segment with the order of its
// options. Options: order (comma-separated source indices; the identity
// when absent), orders (how many copies of it to give, default 1), fail
// (Initialize fails with InvalidArgument "fail"). It counts its
// initialisations.
#ifndef TOLVA_NLP_PREPROC_WORD_REORDERING_WORD_REORDERING_TESTING_H_
#define TOLVA_NLP_PREPROC_WORD_REORDERING_WORD_REORDERING_TESTING_H_

#include <atomic>
#include <string>
#include <vector>

#include "nlp/preproc/word_reordering/word_reordering.h"

namespace nlp {

class FixedOrderReordering : public WordReordering {
 public:
  static std::atomic<int> initializations;

  absl::Status Initialize(absl::string_view options) override;
  std::string Reorder(int nbest, AnnotatableSegment* segment,
                      std::vector<std::vector<int>>* orders,
                      std::vector<double>* scores) const override;

 private:
  std::vector<int> order_;
  bool identity_ = true;
  int copies_ = 1;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_WORD_REORDERING_WORD_REORDERING_TESTING_H_
